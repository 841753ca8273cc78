#pragma once
#include <common.hpp>
#include <jansson.h>
#include <plugin/Model.hpp>
#include <engine/Param.hpp>
#include <engine/Port.hpp>
#include <engine/Light.hpp>
#include <engine/ParamQuantity.hpp>

namespace rack {
namespace engine {

/** DSP processor instance: the engine calls process() once per sample. */
struct Module {
	plugin::Model* model = NULL;
	/** Unique per engine; -1 until the engine adds the module. */
	int id = -1;

	std::vector<Param> params;
	std::vector<Output> outputs;
	std::vector<Input> inputs;
	std::vector<Light> lights;
	/** One per parameter; owned, deleted with the module. */
	std::vector<ParamQuantity*> paramQuantities;

	float cpuTime = 0.f;
	bool bypass = false;

	Module();
	virtual ~Module();

	/** Sizes the parameters, ports and lights. Runs once: every vector must still be empty. */
	void config(int numParams, int numInputs, int numOutputs, int numLights = 0);

	/** Describes parameter paramId and sets it to its default. An empty label becomes "#" and paramId + 1. */
	template <class TParamQuantity = ParamQuantity>
	void configParam(int paramId, float minValue, float maxValue, float defaultValue, std::string label = "", std::string unit = "", float displayBase = 0.f, float displayMultiplier = 1.f, float displayOffset = 0.f) {
		assert(paramId < (int) params.size() && paramId < (int) paramQuantities.size());
		if (paramQuantities[paramId])
			delete paramQuantities[paramId];

		Param* p = &params[paramId];
		p->value = defaultValue;

		ParamQuantity* q = new TParamQuantity;
		q->module = this;
		q->paramId = paramId;
		q->minValue = minValue;
		q->maxValue = maxValue;
		q->defaultValue = defaultValue;
		if (label == "")
			q->label = "#" + std::to_string(paramId + 1);
		else
			q->label = label;
		q->unit = unit;
		q->displayBase = displayBase;
		q->displayMultiplier = displayMultiplier;
		q->displayOffset = displayOffset;
		paramQuantities[paramId] = q;
	}

	struct ProcessArgs {
		float sampleRate;
		float sampleTime;
	};
	/** Called by the engine once per sample, on the engine thread. */
	virtual void process(const ProcessArgs& args) {
		(void) args;
		step();
	}
	/** Deprecated: override process() instead. */
	virtual void step() {}
	virtual void onSampleRateChange() {}
	virtual void onReset() {}
	virtual void onRandomize() {}
	virtual void onAdd() {}
	virtual void onRemove() {}
	/** The module's own data for a saved patch, or NULL. The caller owns the result. */
	virtual json_t* dataToJson() { return NULL; }
	virtual void dataFromJson(json_t* rootJ) { (void) rootJ; }

	/** The module as a patch stores it: ids, slugs, bounded parameter values, data. */
	json_t* toJson();
	/** Loads what toJson() stored, unclamped. An entry naming another plug-in or model changes nothing; the id is
	taken only while the module has none (-1). */
	void fromJson(json_t* rootJ);
};

} // namespace engine
} // namespace rack
