#include <plugin/Plugin.hpp>
#include <asset.hpp>
#include <system.hpp>
#include <tag.hpp>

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

// The slug without the characters a slug may not hold, as the host looks models up.
static std::string normalizeSlug(const std::string& slug) {
	std::string s;
	for (char c : slug) {
		if (isSlugValid(std::string(1, c)))
			s += c;
	}
	return s;
}

Model* Plugin::getModel(std::string slug) {
	slug = normalizeSlug(slug);
	for (Model* model : models) {
		if (model->slug == slug)
			return model;
	}
	return NULL;
}

// A member present in the manifest replaces the field ("" when it is not a
// string); a missing one leaves what init() or the default put there.
static void readString(json_t* rootJ, const char* key, std::string& field) {
	json_t* j = json_object_get(rootJ, key);
	if (!j)
		return;
	const char* s = json_string_value(j);
	field = s ? s : "";
}

void Plugin::fromJson(json_t* rootJ) {
	if (!json_is_object(rootJ))
		throw Exception("manifest is not a JSON object");
	readString(rootJ, "slug", slug);
	if (slug.empty())
		throw Exception("no plugin slug");
	if (!isSlugValid(slug))
		throw Exception("plugin slug \"" + slug + "\" is invalid: use only A-Z, a-z, 0-9, '-' and '_'");
	readString(rootJ, "version", version);
	if (version.compare(0, 2, "1.") != 0)
		throw Exception("plugin version \"" + version + "\" does not match the host's major version 1");
	readString(rootJ, "name", name);
	if (name.empty())
		throw Exception("no plugin name");
	readString(rootJ, "brand", brand);
	if (brand.empty())
		brand = name;
	readString(rootJ, "author", author);
	readString(rootJ, "license", license);
	readString(rootJ, "authorEmail", authorEmail);
	readString(rootJ, "pluginUrl", pluginUrl);
	readString(rootJ, "authorUrl", authorUrl);
	readString(rootJ, "manualUrl", manualUrl);
	readString(rootJ, "sourceUrl", sourceUrl);
	readString(rootJ, "donateUrl", donateUrl);

	json_t* modulesJ = json_object_get(rootJ, "modules");
	size_t moduleId;
	json_t* moduleJ;
	json_array_foreach(modulesJ, moduleId, moduleJ) {
		// A disabled entry describes nothing, so its model is dropped below.
		if (json_boolean_value(json_object_get(moduleJ, "disabled")))
			continue;
		json_t* modelSlugJ = json_object_get(moduleJ, "slug");
		if (!modelSlugJ)
			throw Exception("no slug for module entry " + std::to_string(moduleId));
		const char* modelSlugText = json_string_value(modelSlugJ);
		std::string modelSlug = modelSlugText ? modelSlugText : "";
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
	assert(plugin);
	readString(rootJ, "name", name);
	if (name.empty())
		throw Exception("no name for module \"" + slug + "\"");
	readString(rootJ, "description", description);
	// Tags the host does not know are left out.
	tags.clear();
	size_t i;
	json_t* tagJ;
	json_array_foreach(json_object_get(rootJ, "tags"), i, tagJ) {
		const char* tag = json_string_value(tagJ);
		int tagId = tag ? tag::findId(tag) : -1;
		if (tagId >= 0)
			tags.push_back(tagId);
	}
	std::list<std::string> presets = system::getEntries(asset::plugin(plugin, "presets/" + slug));
	presetPaths.assign(presets.begin(), presets.end());
}

} // namespace plugin
} // namespace rack
