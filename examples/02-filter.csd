; Filter: patch audio into IN and listen at OUT; Cutoff and Resonance shape it, Bypass passes it through, the lamp shows the output level.
form caption("Filter") size(120, 380), colour(30, 34, 40)
label bounds(10, 16, 100, 16), text("LADDER"), fontcolour(127, 212, 193)
rslider bounds(25, 54, 70, 70), channel("cutoff"), range(0, 1, 0.6), value(0.6), text("Cutoff"), trackercolour(127, 212, 193)
rslider bounds(25, 146, 70, 70), channel("resonance"), range(0, 1, 0.3), value(0.3), text("Resonance"), trackercolour(127, 212, 193)
checkbox bounds(28, 228, 80, 16), channel("bypass"), text("Bypass"), colour:1(217, 164, 65), fontcolour(200, 200, 200)
light bounds(54, 254, 12, 12), channel("level"), colour(127, 212, 193)
label bounds(0, 318, 60, 12), text("IN"), fontcolour(200, 200, 200)
label bounds(60, 318, 60, 12), text("OUT"), fontcolour(127, 212, 193)
cvinput bounds(18, 332, 24, 24), channel("in")
label bounds(0, 272, 120, 12), text("CUTOFF CV"), fontcolour(200, 200, 200)
cvinput bounds(48, 286, 24, 24), channel("cutoffcv")
cvoutput bounds(78, 332, 24, 24), channel("out")
screw bounds(0, 0, 15, 15)
screw bounds(105, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 16
nchnls = 1
0dbfs = 1

instr 1
	ain chnget "in"
	acv chnget "cutoffcv"
	kcutoff chnget "cutoff"
	kresonance chnget "resonance"
	kbypass chnget "bypass"

	; The knob sweeps 20 Hz to 20 kHz; each volt of CV adds a tenth of the sweep.
	kposition limit kcutoff + k(acv) * 0.1, 0, 1
	kfreq = 20 * 1000 ^ kposition
	kfreq limit kfreq, 20, sr / 2.5
	afiltered moogladder ain / 5, kfreq, kresonance * 0.95
	if kbypass != 0 then
		aout = ain
	else
		aout = afiltered * 5
	endif
	chnset aout, "out"
	krms rms aout / 5
	chnset krms * 3, "level"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
