# Writes a plug-in manifest from the template, with the plug-in's slug and the
# one module entry's slug set, and the version's major number set to the host
# API's (the template's minor and patch numbers kept), as the Makefile does.
# Usage: cmake -DIN= -DOUT= -DSLUG= -DMODEL= -DRACK_MAJOR= -P ...
file(READ ${IN} manifest)
string(JSON version GET "${manifest}" version)
string(REGEX REPLACE "^[0-9]+" "${RACK_MAJOR}" version "${version}")
string(JSON manifest SET "${manifest}" version "\"${version}\"")
string(JSON manifest SET "${manifest}" slug "\"${SLUG}\"")
string(JSON manifest SET "${manifest}" modules 0 slug "\"${MODEL}\"")
file(WRITE ${OUT} "${manifest}\n")
