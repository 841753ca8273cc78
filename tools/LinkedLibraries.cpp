#include "LinkedLibraries.hpp"

#include <cstdint>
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

// This machine's architecture as ELF numbers it, and its name; EM_NONE where the build does not know it.
#if defined(__x86_64__)
const uint16_t THIS_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
const uint16_t THIS_MACHINE = EM_AARCH64;
#elif defined(__riscv)
const uint16_t THIS_MACHINE = EM_RISCV;
#elif defined(__powerpc64__)
const uint16_t THIS_MACHINE = EM_PPC64;
#else
const uint16_t THIS_MACHINE = EM_NONE;
#endif

std::string machineName(uint16_t machine) {
	switch (machine) {
		case EM_X86_64: return "x86-64";
		case EM_AARCH64: return "AArch64 (64-bit ARM)";
		case EM_RISCV: return "RISC-V";
		case EM_PPC64: return "64-bit PowerPC";
		case EM_386: return "32-bit x86";
		case EM_ARM: return "32-bit ARM";
		default: return "ELF machine " + std::to_string(machine);
	}
}

std::string typeName(uint16_t type) {
	switch (type) {
		case ET_REL: return "an object file (a .o), not yet linked";
		case ET_EXEC: return "a program, not a shared library";
		case ET_CORE: return "a core dump";
		default: return "of ELF type " + std::to_string(type) + ", not a shared library";
	}
}

// "" when bytes begin with the header of a 64-bit little-endian ELF shared library for this machine, the only kind
// its dynamic loader opens; else what the file at path is instead.
std::string headerProblem(const std::string& bytes, const std::string& path, Elf64_Ehdr* header) {
	if (bytes.empty())
		return path + " is empty (0 bytes)";
	if (!readAt(bytes, 0, header) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0)
		return path + " is no ELF file";
	if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB)
		return path + " is no 64-bit little-endian ELF file";
	if (header->e_type != ET_DYN)
		return path + " is " + typeName(header->e_type);
	if (THIS_MACHINE != EM_NONE && header->e_machine != THIS_MACHINE)
		return path + " is built for " + machineName(header->e_machine) + ", and this machine is " + machineName(THIS_MACHINE);
	return "";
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
	*error = headerProblem(bytes, path, &header);
	if (!error->empty())
		return false;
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
