# Writes a plug-in manifest from the template, with the plug-in's slug and the
# one module entry's slug set. Usage: cmake -DIN= -DOUT= -DSLUG= -DMODEL= -P ...
file(READ ${IN} manifest)
string(JSON manifest SET "${manifest}" slug "\"${SLUG}\"")
string(JSON manifest SET "${manifest}" modules 0 slug "\"${MODEL}\"")
file(WRITE ${OUT} "${manifest}\n")
