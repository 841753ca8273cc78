; Gate sequencer: switch steps on with their buttons and hear GATE fire on each lit step, from CLOCK or, with Internal ticked, from the Rate knob; the lamps walk with the playing step.
form caption("Sequencer") size(180, 380), colour(40, 36, 44)
label bounds(10, 16, 160, 16), text("GATE SEQUENCER"), fontcolour(230, 120, 140)
groupbox bounds(8, 40, 164, 196), text("Steps"), outlinecolour(100, 90, 110), fontcolour(200, 200, 200)
button bounds(16, 66, 36, 26), channel("step1"), text("1", "1"), range(0, 1, 1, 1, 1), value(1), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(27, 100, 14, 14), channel("lamp1"), colour(230, 120, 140)
button bounds(55, 66, 36, 26), channel("step2"), text("2", "2"), value(0), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(66, 100, 14, 14), channel("lamp2"), colour(230, 120, 140)
button bounds(94, 66, 36, 26), channel("step3"), text("3", "3"), range(0, 1, 1, 1, 1), value(1), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(105, 100, 14, 14), channel("lamp3"), colour(230, 120, 140)
button bounds(133, 66, 36, 26), channel("step4"), text("4", "4"), value(0), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(144, 100, 14, 14), channel("lamp4"), colour(230, 120, 140)
button bounds(16, 150, 36, 26), channel("step5"), text("5", "5"), range(0, 1, 1, 1, 1), value(1), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(27, 184, 14, 14), channel("lamp5"), colour(230, 120, 140)
button bounds(55, 150, 36, 26), channel("step6"), text("6", "6"), value(0), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(66, 184, 14, 14), channel("lamp6"), colour(230, 120, 140)
button bounds(94, 150, 36, 26), channel("step7"), text("7", "7"), range(0, 1, 1, 1, 1), value(1), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(105, 184, 14, 14), channel("lamp7"), colour(230, 120, 140)
button bounds(133, 150, 36, 26), channel("step8"), text("8", "8"), value(0), colour:1(230, 120, 140), colour:0(30, 28, 34)
light bounds(144, 184, 14, 14), channel("lamp8"), colour(230, 120, 140)
checkbox bounds(16, 248, 100, 16), channel("internal"), text("Internal"), range(0, 1, 1, 1, 1), value(1), colour:1(230, 120, 140), fontcolour(200, 200, 200)
rslider bounds(16, 268, 50, 50), channel("rate"), range(0, 1, 0.4), value(0.4), text("Rate"), trackercolour(230, 120, 140)
rslider bounds(68, 268, 50, 50), channel("length"), range(0, 1, 0.5), value(0.5), text("Length"), trackercolour(230, 120, 140)
rslider bounds(120, 268, 50, 50), channel("steps"), range(1, 8, 8, 1, 1), value(8), text("Steps"), trackercolour(230, 120, 140)
label bounds(10, 320, 60, 12), text("CLOCK"), fontcolour(200, 200, 200)
label bounds(110, 320, 60, 12), text("GATE"), fontcolour(230, 120, 140)
cvinput bounds(28, 334, 24, 24), channel("clock")
cvoutput bounds(128, 334, 24, 24), channel("gate")
screw bounds(0, 0, 15, 15)
screw bounds(165, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 16
nchnls = 1
0dbfs = 1

instr 1
	aclock chnget "clock"
	kinternal chnget "internal"
	krate chnget "rate"
	klength chnget "length"
	ksteps chnget "steps"

	; Internal clock from 1 to 16 ticks a second; an external clock ticks on each rise above 1 V.
	kperiod = 1 / (2 ^ (krate * 4))
	kphase init 0
	kphase = kphase + ksmps / sr / kperiod
	kinternalTick = (kphase >= 1 ? 1 : 0)
	kphase = kphase - floor(kphase)
	kexternalTick trigger k(aclock), 1, 0
	ktick = (kinternal != 0 ? kinternalTick : kexternalTick)

	kstep init -1
	kgateLeft init 0
	kcount limit round(ksteps), 1, 8
	if ktick == 1 then
		kstep = (kstep + 1) % kcount
		Sname sprintfk "step%d", kstep + 1
		kon chnget Sname
		; The gate stays open for a share of the internal clock's period.
		kgateLeft = (kon != 0 ? (0.02 + klength * 0.9 * kperiod) : 0)
	endif
	kgateLeft = kgateLeft - ksmps / sr
	kgate = (kgateLeft > 0 ? 10 : 0)
	chnset upsamp(kgate), "gate"

	; The playing step's lamp is bright; other lit steps glow.
	ki = 0
	while ki < 8 do
		Sstep sprintfk "step%d", ki + 1
		kstepOn chnget Sstep
		klevel = (ki == kstep ? 1 : (kstepOn != 0 && ki < kcount ? 0.12 : 0))
		Slamp sprintfk "lamp%d", ki + 1
		chnset klevel, Slamp
		ki += 1
	od
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
