#pragma once
#include <common.hpp>
#include <jansson.h>
#include <plugin/Model.hpp>

namespace rack {
namespace plugin {

/** The host's record of one loaded plug-in. */
struct Plugin {
	/** Owned; deleted with the plug-in. */
	std::vector<Model*> models;
	/** The plug-in's folder, without a trailing "/". */
	std::string path;
	/** The handle of the loaded plugin.so. */
	void* handle = NULL;

	std::string slug;
	std::string version;
	std::string license;
	std::string name;
	std::string brand;
	std::string author;
	std::string authorEmail;
	std::string authorUrl;
	std::string pluginUrl;
	std::string manualUrl;
	std::string sourceUrl;
	std::string donateUrl;
	double modifiedTimestamp = -INFINITY;

	~Plugin();
	/** Takes ownership of the model. The model must not belong to a plug-in yet. */
	void addModel(Model* model);
	Model* getModel(std::string slug);
	/** Applies a manifest; throws rack::Exception naming what is wrong. */
	void fromJson(json_t* rootJ);
};

/** Whether the slug is non-empty and made only of A-Z, a-z, 0-9, '-' and '_'. */
bool isSlugValid(const std::string& slug);

} // namespace plugin
} // namespace rack
