; A sawtooth oscillator: patch a pitch CV into V/OCT and listen at OUT; Tune moves it an octave either way, the lamp follows Level.
form caption("OstrelRack") size(120, 380), colour(43, 45, 49)
label bounds(10, 22, 100, 18), text("OSTREL VCO"), fontcolour(217, 164, 65)
rslider bounds(25, 58, 70, 70), channel("tune"), range(0, 2, 1), value(1), text("Tune"), trackercolour(217, 164, 65)
rslider bounds(25, 150, 70, 70), channel("level"), range(0, 1, 0.5), value(0.5), text("Level"), trackercolour(217, 164, 65)
light bounds(53, 240, 14, 14), channel("level_lamp"), colour(217, 164, 65)
label bounds(5, 276, 50, 14), text("V/OCT")
label bounds(65, 276, 50, 14), text("OUT")
cvinput bounds(18, 292, 24, 24), channel("voct")
cvoutput bounds(78, 292, 24, 24), channel("out")
screw bounds(0, 0, 15, 15)
screw bounds(105, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
	avoct chnget "voct"
	ktune chnget "tune"
	klevel chnget "level"
	; C4 at 0 V, one octave per volt, as patch cables carry pitch; Tune is centred at 1.
	kfreq = 261.6256 * 2 ^ (k(avoct) + ktune - 1)
	aout vco2 5 * klevel, limit(kfreq, 1, sr / 2.5)
	chnset aout, "out"
	chnset klevel, "level_lamp"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
