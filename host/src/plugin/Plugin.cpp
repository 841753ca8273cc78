#include <plugin/Plugin.hpp>

namespace rack {
namespace plugin {

bool isSlugValid(const std::string& slug) {
	if (slug.empty())
		return false;
	for (char c : slug) {
		bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
		if (!ok)
			return false;
	}
	return true;
}

Plugin::~Plugin() {
	for (Model* model : models)
		delete model;
}

void Plugin::addModel(Model* model) {
	assert(!model->plugin);
	model->plugin = this;
	models.push_back(model);
}

Model* Plugin::getModel(std::string slug) {
	for (Model* model : models) {
		if (model->slug == slug)
			return model;
	}
	return NULL;
}

static std::string stringField(json_t* rootJ, const char* key) {
	json_t* j = json_object_get(rootJ, key);
	const char* s = j ? json_string_value(j) : NULL;
	return s ? s : "";
}

void Plugin::fromJson(json_t* rootJ) {
	if (!json_is_object(rootJ))
		throw Exception("manifest is not a JSON object");

	slug = stringField(rootJ, "slug");
	if (slug.empty())
		throw Exception("no plugin slug");
	if (!isSlugValid(slug))
		throw Exception("plugin slug \"" + slug + "\" is invalid: use only A-Z, a-z, 0-9, '-' and '_'");

	version = stringField(rootJ, "version");
	if (version.compare(0, 2, "1.") != 0)
		throw Exception("plugin version \"" + version + "\" does not match the host's major version 1");

	name = stringField(rootJ, "name");
	if (name.empty())
		throw Exception("no plugin name");

	author = stringField(rootJ, "author");
	brand = stringField(rootJ, "brand");
	if (brand.empty())
		brand = author;
	license = stringField(rootJ, "license");
	authorEmail = stringField(rootJ, "authorEmail");
	authorUrl = stringField(rootJ, "authorUrl");
	pluginUrl = stringField(rootJ, "pluginUrl");
	manualUrl = stringField(rootJ, "manualUrl");
	sourceUrl = stringField(rootJ, "sourceUrl");
	donateUrl = stringField(rootJ, "donateUrl");

	json_t* modulesJ = json_object_get(rootJ, "modules");
	size_t moduleId;
	json_t* moduleJ;
	json_array_foreach(modulesJ, moduleId, moduleJ) {
		std::string modelSlug = stringField(moduleJ, "slug");
		if (modelSlug.empty())
			throw Exception("no slug for module entry " + std::to_string(moduleId));
		if (!isSlugValid(modelSlug))
			throw Exception("module slug \"" + modelSlug + "\" is invalid");
		Model* model = getModel(modelSlug);
		if (!model)
			throw Exception("manifest lists module \"" + modelSlug + "\" but the plug-in registers no such model");
		model->fromJson(moduleJ);
	}

	// A model the manifest does not describe has no name: the host drops it.
	for (auto it = models.begin(); it != models.end();) {
		if ((*it)->name.empty()) {
			delete *it;
			it = models.erase(it);
		}
		else {
			++it;
		}
	}
}

void Model::fromJson(json_t* rootJ) {
	json_t* nameJ = json_object_get(rootJ, "name");
	if (nameJ && json_string_value(nameJ))
		name = json_string_value(nameJ);
	if (name.empty())
		throw Exception("no name for module \"" + slug + "\"");
	json_t* descriptionJ = json_object_get(rootJ, "description");
	if (descriptionJ && json_string_value(descriptionJ))
		description = json_string_value(descriptionJ);
	json_t* manualUrlJ = json_object_get(rootJ, "manualUrl");
	if (manualUrlJ && json_string_value(manualUrlJ))
		manualUrl = json_string_value(manualUrlJ);
	tags.clear();
	size_t i;
	json_t* tagJ;
	json_array_foreach(json_object_get(rootJ, "tags"), i, tagJ) {
		if (json_string_value(tagJ))
			tags.push_back(json_string_value(tagJ));
	}
}

std::string Model::getFullName() {
	assert(plugin);
	return plugin->brand + " " + name;
}

} // namespace plugin
} // namespace rack
