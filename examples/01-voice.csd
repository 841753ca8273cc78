; Voice: patch a pitch CV into V/OCT and a gate into GATE to hear a note; the lamp glows with the envelope.
form caption("Voice") size(150, 380), colour(36, 38, 43)
label bounds(10, 16, 130, 16), text("VOICE"), fontcolour(217, 164, 65)
groupbox bounds(8, 38, 134, 132), text("Oscillator"), outlinecolour(90, 95, 105), fontcolour(200, 200, 200)
combobox bounds(20, 64, 110, 22), channel("wave"), text("Saw", "Square", "Sine"), value(1), fontcolour(127, 212, 193)
rslider bounds(14, 98, 60, 60), channel("semitones"), range(0, 24, 12, 1, 1), value(12), text("Tune"), trackercolour(217, 164, 65)
rslider bounds(76, 98, 60, 60), channel("level"), range(0, 1, 0.8), value(0.8), text("Level"), trackercolour(217, 164, 65)
groupbox bounds(8, 178, 134, 114), text("Envelope"), outlinecolour(90, 95, 105), fontcolour(200, 200, 200)
rslider bounds(14, 222, 60, 60), channel("attack"), range(0, 1, 0.05), value(0.05), text("Attack"), trackercolour(127, 212, 193)
rslider bounds(76, 222, 60, 60), channel("release"), range(0, 1, 0.3), value(0.3), text("Release"), trackercolour(127, 212, 193)
light bounds(122, 184, 12, 12), channel("envelope"), colour(217, 164, 65)
label bounds(4, 302, 48, 12), text("V/OCT"), fontcolour(200, 200, 200)
label bounds(51, 302, 48, 12), text("GATE"), fontcolour(200, 200, 200)
label bounds(98, 302, 48, 12), text("OUT"), fontcolour(217, 164, 65)
cvinput bounds(16, 318, 24, 24), channel("voct")
cvinput bounds(63, 318, 24, 24), channel("gate")
cvoutput bounds(110, 318, 24, 24), channel("out")
screw bounds(0, 0, 15, 15)
screw bounds(135, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 16
nchnls = 1
0dbfs = 1

instr 1
	avoct chnget "voct"
	agate chnget "gate"
	kwave chnget "wave"
	ksemitones chnget "semitones"
	klevel chnget "level"
	kattack chnget "attack"
	krelease chnget "release"

	; A gate is high above 1 V; the envelope rises and falls at its own rates.
	kgate = (k(agate) > 1 ? 1 : 0)
	kenv init 0
	ktime = (kgate > kenv ? kattack : krelease) * 0.5 + 0.001
	kenv portk kgate, ktime

	; C4 at 0 V, one octave per volt; Tune moves a semitone per step around its middle.
	kfreq = 261.6256 * 2 ^ (k(avoct) + (ksemitones - 12) / 12)
	kfreq limit kfreq, 1, sr / 2.5
	asaw vco2 1, kfreq
	asquare vco2 1, kfreq, 10
	asine poscil 1, kfreq
	if kwave >= 3 then
		aosc = asine
	elseif kwave >= 2 then
		aosc = asquare
	else
		aosc = asaw
	endif
	; Patch cables carry audio at +-5 V.
	chnset aosc * kenv * klevel * 5, "out"
	chnset kenv, "envelope"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
