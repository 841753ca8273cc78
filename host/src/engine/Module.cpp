#include <engine/Module.hpp>
#include <plugin/Plugin.hpp>

namespace rack {
namespace engine {

Module::Module() {}

Module::~Module() {
	for (ParamQuantity* paramQuantity : paramQuantities) {
		if (paramQuantity)
			delete paramQuantity;
	}
}

void Module::config(int numParams, int numInputs, int numOutputs, int numLights) {
	// config() runs once per module.
	assert(params.empty() && inputs.empty() && outputs.empty() && lights.empty() && paramQuantities.empty());
	params.resize(numParams);
	inputs.resize(numInputs);
	outputs.resize(numOutputs);
	lights.resize(numLights);
	paramQuantities.resize(numParams);
	for (int i = 0; i < numParams; i++)
		configParam(i, 0.f, 1.f, 0.f);
}

// Like the host's patch code, these index paramQuantities for every parameter
// without checking its size: a module must keep the two lists in agreement.
json_t* Module::toJson() {
	json_t* rootJ = json_object();
	json_object_set_new(rootJ, "id", json_integer(id));
	if (model) {
		if (model->plugin) {
			json_object_set_new(rootJ, "plugin", json_string(model->plugin->slug.c_str()));
			json_object_set_new(rootJ, "version", json_string(model->plugin->version.c_str()));
		}
		json_object_set_new(rootJ, "model", json_string(model->slug.c_str()));
	}

	json_t* paramsJ = json_array();
	for (size_t paramId = 0; paramId < params.size(); paramId++) {
		if (!paramQuantities[paramId]->isBounded())
			continue;
		json_t* paramJ = json_object();
		json_object_set_new(paramJ, "id", json_integer(paramId));
		json_object_set_new(paramJ, "value", json_real(params[paramId].getValue()));
		json_array_append_new(paramsJ, paramJ);
	}
	json_object_set_new(rootJ, "params", paramsJ);

	if (bypass)
		json_object_set_new(rootJ, "bypass", json_boolean(bypass));

	json_t* dataJ = dataToJson();
	if (dataJ)
		json_object_set_new(rootJ, "data", dataJ);
	return rootJ;
}

// A string member of the patch, or "" when it is missing or not a string.
static std::string stringMember(json_t* rootJ, const char* key) {
	const char* s = json_string_value(json_object_get(rootJ, key));
	return s ? s : "";
}

void Module::fromJson(json_t* rootJ) {
	// A patch entry of another plug-in or model is left alone as a whole.
	if (model && model->plugin) {
		json_t* pluginJ = json_object_get(rootJ, "plugin");
		if (pluginJ && stringMember(rootJ, "plugin") != model->plugin->slug) {
			std::fprintf(stderr, "[warn] Plugin %s does not match Module's plugin %s.\n", stringMember(rootJ, "plugin").c_str(),
			             model->plugin->slug.c_str());
			return;
		}
	}
	if (model) {
		json_t* modelJ = json_object_get(rootJ, "model");
		if (modelJ && stringMember(rootJ, "model") != model->slug) {
			std::fprintf(stderr, "[warn] Model %s does not match Module's model %s.\n", stringMember(rootJ, "model").c_str(),
			             model->slug.c_str());
			return;
		}
	}

	// The id only for a module the engine has not numbered yet.
	if (id < 0) {
		json_t* idJ = json_object_get(rootJ, "id");
		if (idJ)
			id = (int) json_integer_value(idJ);
	}

	json_t* paramsJ = json_object_get(rootJ, "params");
	size_t i;
	json_t* paramJ;
	json_array_foreach(paramsJ, i, paramJ) {
		json_t* paramIdJ = json_object_get(paramJ, "id");
		// Patches older than v1 name it "paramId"; the position stands in for both.
		if (!paramIdJ)
			paramIdJ = json_object_get(paramJ, "paramId");
		size_t paramId = paramIdJ ? (size_t) json_integer_value(paramIdJ) : i;
		if (paramId >= params.size())
			continue;
		if (!paramQuantities[paramId]->isBounded())
			continue;
		json_t* valueJ = json_object_get(paramJ, "value");
		if (valueJ)
			params[paramId].setValue((float) json_number_value(valueJ));
	}

	json_t* bypassJ = json_object_get(rootJ, "bypass");
	if (bypassJ)
		bypass = json_boolean_value(bypassJ);

	json_t* dataJ = json_object_get(rootJ, "data");
	if (dataJ)
		dataFromJson(dataJ);
}

} // namespace engine
} // namespace rack
