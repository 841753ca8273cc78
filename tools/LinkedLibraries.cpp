#include "LinkedLibraries.hpp"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace tools {

namespace {

// Copies the object of type T at offset in bytes, when it lies whole inside them.
template <typename T>
bool readAt(const std::string& bytes, uint64_t offset, T* out) {
	if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
		return false;
	std::memcpy(out, bytes.data() + offset, sizeof(T));
	return true;
}

} // namespace

bool readNeededLibraries(const std::string& path, std::vector<std::string>* names, std::string* error) {
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		*error = "cannot read " + path;
		return false;
	}
	const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	Elf64_Ehdr header;
	if (!readAt(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
		*error = path + " is no ELF file";
		return false;
	}
	if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
		*error = path + " is no 64-bit little-endian ELF file";
		return false;
	}
	if (header.e_shentsize != sizeof(Elf64_Shdr) && header.e_shnum != 0) {
		*error = path + " is damaged: its section headers are not of the size of 64-bit ELF's";
		return false;
	}
	names->clear();
	// The dynamic section lists the needed libraries as offsets into the string table its sh_link names.
	for (uint64_t i = 0; i < header.e_shnum; i++) {
		Elf64_Shdr section, strings;
		if (!readAt(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), &section)) {
			*error = path + " is damaged: its section table runs past the end of the file";
			return false;
		}
		if (section.sh_type != SHT_DYNAMIC)
			continue;
		if (!readAt(bytes, header.e_shoff + uint64_t(section.sh_link) * sizeof(Elf64_Shdr), &strings) ||
		    strings.sh_offset > bytes.size() || bytes.size() - strings.sh_offset < strings.sh_size) {
			*error = path + " is damaged: its dynamic section names no string table inside the file";
			return false;
		}
		for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
			Elf64_Dyn entry;
			if (!readAt(bytes, section.sh_offset + at, &entry)) {
				*error = path + " is damaged: its dynamic section runs past the end of the file";
				return false;
			}
			if (entry.d_tag == DT_NULL)
				break;
			if (entry.d_tag != DT_NEEDED)
				continue;
			const char* table = bytes.data() + strings.sh_offset;
			const void* end = entry.d_un.d_val < strings.sh_size
			                  ? std::memchr(table + entry.d_un.d_val, '\0', strings.sh_size - entry.d_un.d_val) : nullptr;
			if (!end) {
				*error = path + " is damaged: a needed library's name lies outside its string table";
				return false;
			}
			names->push_back(table + entry.d_un.d_val);
		}
	}
	return true;
}

} // namespace tools
