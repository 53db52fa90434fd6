// Compressed bodies for the fake service's answers.
#pragma once

#include <string>
#include <string_view>

namespace FakeCompression
{
	/** One gzip member (RFC 1952). */
	std::string Gzip(std::string_view Data);
	/** A zlib stream (RFC 1950): what a server sends for "Content-Encoding: deflate". */
	std::string Zlib(std::string_view Data);
	/** Bytes that do not compress: each call with the same seed gives the same bytes. */
	std::string NoiseBytes(size_t Size, unsigned Seed = 1);
}
