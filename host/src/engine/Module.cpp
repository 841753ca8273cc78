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
		json_object_set_new(paramJ, "value", json_real(params[paramId].getValue()));
		json_object_set_new(paramJ, "id", json_integer(paramId));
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

void Module::fromJson(json_t* rootJ) {
	json_t* paramsJ = json_object_get(rootJ, "params");
	size_t i;
	json_t* paramJ;
	json_array_foreach(paramsJ, i, paramJ) {
		json_t* paramIdJ = json_object_get(paramJ, "id");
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

void Module::reset() {
	for (size_t paramId = 0; paramId < params.size(); paramId++)
		paramQuantities[paramId]->reset();
	onReset();
}

void Module::randomize() {
	for (size_t paramId = 0; paramId < params.size(); paramId++)
		paramQuantities[paramId]->randomize();
	onRandomize();
}

} // namespace engine
} // namespace rack
