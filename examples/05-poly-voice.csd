; Poly voice: patch a polyphonic V/OCT and GATE (a MIDI-to-CV module set to 16 channels) to play up to 16 notes at once; OUT carries one channel per voice, MIX their sum, and each lamp glows with its voice's envelope.
form caption("Poly voice") size(150, 380), colour(38, 36, 48)
label bounds(10, 16, 130, 16), text("POLY VOICE"), fontcolour(217, 164, 65)
groupbox bounds(8, 38, 134, 92), text("Voices"), outlinecolour(90, 95, 105), fontcolour(200, 200, 200)
light bounds(31, 62, 12, 12), channel("env1"), colour(127, 212, 193)
light bounds(55, 62, 12, 12), channel("env2"), colour(127, 212, 193)
light bounds(79, 62, 12, 12), channel("env3"), colour(127, 212, 193)
light bounds(103, 62, 12, 12), channel("env4"), colour(127, 212, 193)
light bounds(31, 78, 12, 12), channel("env5"), colour(127, 212, 193)
light bounds(55, 78, 12, 12), channel("env6"), colour(127, 212, 193)
light bounds(79, 78, 12, 12), channel("env7"), colour(127, 212, 193)
light bounds(103, 78, 12, 12), channel("env8"), colour(127, 212, 193)
light bounds(31, 94, 12, 12), channel("env9"), colour(127, 212, 193)
light bounds(55, 94, 12, 12), channel("env10"), colour(127, 212, 193)
light bounds(79, 94, 12, 12), channel("env11"), colour(127, 212, 193)
light bounds(103, 94, 12, 12), channel("env12"), colour(127, 212, 193)
light bounds(31, 110, 12, 12), channel("env13"), colour(127, 212, 193)
light bounds(55, 110, 12, 12), channel("env14"), colour(127, 212, 193)
light bounds(79, 110, 12, 12), channel("env15"), colour(127, 212, 193)
light bounds(103, 110, 12, 12), channel("env16"), colour(127, 212, 193)
groupbox bounds(8, 136, 134, 156), text("Sound"), outlinecolour(90, 95, 105), fontcolour(200, 200, 200)
rslider bounds(14, 160, 60, 60), channel("cutoff"), range(0, 1, 0.6), value(0.6), text("Cutoff"), trackercolour(217, 164, 65)
rslider bounds(76, 160, 60, 60), channel("level"), range(0, 1, 0.8), value(0.8), text("Level"), trackercolour(217, 164, 65)
rslider bounds(14, 226, 60, 60), channel("attack"), range(0, 1, 0.05), value(0.05), text("Attack"), trackercolour(127, 212, 193)
rslider bounds(76, 226, 60, 60), channel("release"), range(0, 1, 0.3), value(0.3), text("Release"), trackercolour(127, 212, 193)
label bounds(2, 302, 40, 12), text("V/OCT"), fontcolour(200, 200, 200)
label bounds(38, 302, 40, 12), text("GATE"), fontcolour(200, 200, 200)
label bounds(73, 302, 40, 12), text("OUT"), fontcolour(217, 164, 65)
label bounds(108, 302, 40, 12), text("MIX"), fontcolour(217, 164, 65)
cvinput bounds(10, 318, 24, 24), channel("voct"), channels(16)
cvinput bounds(46, 318, 24, 24), channel("gate"), channels(16)
cvoutput bounds(81, 318, 24, 24), channel("out"), channels(16)
cvoutput bounds(116, 318, 24, 24), channel("mix")
screw bounds(0, 0, 15, 15)
screw bounds(135, 365, 15, 15)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 16
nchnls = 1
0dbfs = 1

; Channel c of a polyphonic jack on "name" is the Csound channel "name" for
; c = 1 and "name.c" for the others.
opcode VoiceChannel, S, Si
	Sname, ichannel xin
	Sresult = Sname
	if ichannel > 1 then
		Sresult sprintf "%s.%d", Sname, ichannel
	endif
	xout Sresult
endop

; The latest envelope of each voice, entry c for channel c.
gkenvelope[] init 17

; Starts one voice per channel, clears the mix before the voices add to it in
; each block, and has OUT carry as many channels as the V/OCT cable does.
instr 1
	ivoice = 1
	while ivoice <= 16 do
		; A fractional instrument number per voice: held notes of one number would tie into one instance.
		schedule 2 + ivoice / 100, 0, -1, ivoice
		ivoice += 1
	od
	chnclear "mix"
	chnset chnget:k("voct.channels"), "out.channels"
endin

; One voice: the pitch and gate of channel p4, a saw through a low-pass
; filter, into the same channel of OUT and into MIX.
instr 2
	ichannel = p4
	avoct chnget VoiceChannel("voct", ichannel)
	agate chnget VoiceChannel("gate", ichannel)
	kcutoff chnget "cutoff"
	klevel chnget "level"
	kattack chnget "attack"
	krelease chnget "release"

	; A gate is high above 1 V; the envelope rises and falls at its own rates.
	kgate = (k(agate) > 1 ? 1 : 0)
	kenv init 0
	ktime = (kgate > kenv ? kattack : krelease) * 0.5 + 0.001
	kenv portk kgate, ktime

	; C4 at 0 V, one octave per volt.
	kfreq = 261.6256 * 2 ^ k(avoct)
	kfreq limit kfreq, 1, sr / 2.5
	asaw vco2 1, kfreq
	kfilter limit kfreq * (1 + 15 * kcutoff * kenv), 20, sr / 2.5
	afiltered butlp asaw, kfilter
	; Patch cables carry audio at +-5 V.
	aout = afiltered * kenv * klevel * 5
	chnset aout, VoiceChannel("out", ichannel)
	chnmix aout / 4, "mix"
	gkenvelope[ichannel] = kenv
endin

; After the voices in every block: the mix held softly within +-5 V, and each
; voice's envelope to its lamp.
instr 3
	amix chnget "mix"
	chnset 5 * tanh(amix / 5), "mix"
	chnset gkenvelope[1], "env1"
	chnset gkenvelope[2], "env2"
	chnset gkenvelope[3], "env3"
	chnset gkenvelope[4], "env4"
	chnset gkenvelope[5], "env5"
	chnset gkenvelope[6], "env6"
	chnset gkenvelope[7], "env7"
	chnset gkenvelope[8], "env8"
	chnset gkenvelope[9], "env9"
	chnset gkenvelope[10], "env10"
	chnset gkenvelope[11], "env11"
	chnset gkenvelope[12], "env12"
	chnset gkenvelope[13], "env13"
	chnset gkenvelope[14], "env14"
	chnset gkenvelope[15], "env15"
	chnset gkenvelope[16], "env16"
endin
</CsInstruments>
<CsScore>
i1 0 z
i3 0 z
</CsScore>
</CsoundSynthesizer>
