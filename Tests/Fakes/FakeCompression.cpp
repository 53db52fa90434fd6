/*
 * Makes compressed and incompressible bytes for test bodies. Both formats go through Deflate,
 * which compresses in one pass and returns an empty string if zlib can't start.
 */
#include "FakeCompression.h"

#include <zlib.h>

namespace
{
	std::string Deflate(std::string_view Data, int WindowBits)
	{
		z_stream Stream{};
		if (deflateInit2(&Stream, Z_BEST_SPEED, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) { return std::string(); }
		std::string Out;
		// Room for the worst case lets the single Z_FINISH call below complete the stream.
		Out.resize(deflateBound(&Stream, (uLong)Data.size()) + 64);
		Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
		Stream.avail_in = (uInt)Data.size();
		Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
		Stream.avail_out = (uInt)Out.size();
		deflate(&Stream, Z_FINISH);
		Out.resize(Stream.total_out);
		deflateEnd(&Stream);
		return Out;
	}
}

std::string FakeCompression::Gzip(std::string_view Data)
{
	// Adding 16 to the window bits makes zlib write a gzip wrapper.
	return Deflate(Data, 15 + 16);
}

std::string FakeCompression::Zlib(std::string_view Data)
{
	return Deflate(Data, 15);
}

std::string FakeCompression::NoiseBytes(size_t Size, unsigned Seed)
{
	std::string Out(Size, '\0');
	// Seed 0 starts from 1: a zero state would stay zero through the shifts below.
	unsigned State = Seed * 2654435761u + 1u;
	for (char& Byte : Out)
	{
		State ^= State << 13;
		State ^= State >> 17;
		State ^= State << 5;
		Byte = (char)(State & 0xFF);
	}
	return Out;
}
