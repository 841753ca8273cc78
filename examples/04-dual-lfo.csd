; Dual LFO: two slow modulation sources; pick a shape, set the rate and depth, and patch OUT A and OUT B into anything with a CV input; each lamp swings with its output.
form caption("Dual LFO") size(120, 380), colour(32, 36, 34)
label bounds(10, 16, 100, 16), text("DUAL LFO"), fontcolour(160, 220, 120)
image bounds(20, 38, 80, 30), file("choice.svg")
groupbox bounds(6, 74, 108, 130), text("A"), outlinecolour(80, 100, 85), fontcolour(160, 220, 120)
combobox bounds(16, 96, 88, 20), channel("shapeA"), text("Sine", "Triangle", "Square"), value(1), fontcolour(160, 220, 120)
rslider bounds(10, 124, 50, 50), channel("rateA"), range(0, 1, 0.3), value(0.3), text("Rate"), trackercolour(160, 220, 120)
rslider bounds(60, 124, 50, 50), channel("depthA"), range(0, 1, 1), value(1), text("Depth"), trackercolour(160, 220, 120)
light bounds(53, 182, 14, 14), channel("lampA"), colour(160, 220, 120)
groupbox bounds(6, 210, 108, 100), text("B"), outlinecolour(80, 100, 85), fontcolour(160, 220, 120)
combobox bounds(16, 232, 88, 20), channel("shapeB"), text("Sine", "Triangle", "Square"), range(0, 3, 2, 1, 1), value(2), fontcolour(160, 220, 120)
rslider bounds(10, 258, 50, 50), channel("rateB"), range(0, 1, 0.5), value(0.5), text("Rate"), trackercolour(160, 220, 120)
rslider bounds(60, 258, 50, 50), channel("depthB"), range(0, 1, 1), value(1), text("Depth"), trackercolour(160, 220, 120)
light bounds(53, 316, 14, 14), channel("lampB"), colour(160, 220, 120)
label bounds(0, 320, 45, 12), text("OUT A"), fontcolour(200, 200, 200)
label bounds(75, 320, 45, 12), text("OUT B"), fontcolour(200, 200, 200)
cvoutput bounds(10, 334, 24, 24), channel("outA")
cvoutput bounds(86, 334, 24, 24), channel("outB")
screw bounds(0, 0, 15, 15)
screw bounds(105, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32
nchnls = 1
0dbfs = 1

; One LFO: 0.05 to 20 Hz, +-5 V at full depth; sine, triangle or square by the combobox's entry.
opcode Lfo, ak, kkk
	kshape, krate, kdepth xin
	kfreq = 0.05 * 400 ^ krate
	aphase phasor kfreq
	asine = sin(aphase * 6.283185307)
	atriangle = 1 - 4 * abs(aphase - 0.5)
	asquare limit (0.5 - aphase) * 1000000, -1, 1
	if kshape >= 3 then
		aout = asquare
	elseif kshape >= 2 then
		aout = atriangle
	else
		aout = asine
	endif
	aout = aout * kdepth * 5
	xout aout, k(aout)
endop

instr 1
	aA, kA Lfo chnget:k("shapeA"), chnget:k("rateA"), chnget:k("depthA")
	aB, kB Lfo chnget:k("shapeB"), chnget:k("rateB"), chnget:k("depthB")
	chnset aA, "outA"
	chnset aB, "outB"
	; The lamps follow the positive half of each swing.
	chnset limit(kA / 5, 0, 1), "lampA"
	chnset limit(kB / 5, 0, 1), "lampB"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
