// Image files built byte by byte for the image suites: PNGs with stored (uncompressed) deflate
// blocks and correct checksums, and TGAs of every kind the reader takes.
#pragma once

#include <initializer_list>
#include "CoreMinimal.h"

namespace UE::Testing
{
	inline uint32 Crc32(const uint8* Data, int32 Size, uint32 Crc = 0)
	{
		Crc = ~Crc;
		for (int32 Index = 0; Index < Size; ++Index)
		{
			Crc ^= Data[Index];
			for (int32 Bit = 0; Bit < 8; ++Bit) { Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u))); }
		}
		return ~Crc;
	}

	inline void AppendBigEndian(TArray<uint8>& Out, uint32 Value)
	{
		Out.Append({(uint8)(Value >> 24), (uint8)(Value >> 16), (uint8)(Value >> 8), (uint8)Value});
	}

	inline void AppendChunk(TArray<uint8>& Png, const char* Type, const TArray<uint8>& Data)
	{
		AppendBigEndian(Png, (uint32)Data.Num());
		TArray<uint8> Body;
		Body.Append(reinterpret_cast<const uint8*>(Type), 4);
		Body.Append(Data);
		Png.Append(Body);
		AppendBigEndian(Png, Crc32(Body.GetData(), Body.Num()));
	}

	/** Rows (each with its filter byte 0) wrapped in a zlib stream of stored blocks. */
	inline TArray<uint8> StoredZlib(const TArray<uint8>& Raw)
	{
		TArray<uint8> Out = {0x78, 0x01};
		int32 Offset = 0;
		do
		{
			const int32 Length = FMath::Min(Raw.Num() - Offset, 65535);
			const bool bLast = Offset + Length >= Raw.Num();
			Out.Add(bLast ? 1 : 0);
			Out.Append({(uint8)(Length & 0xFF), (uint8)(Length >> 8), (uint8)(~Length & 0xFF), (uint8)((~Length >> 8) & 0xFF)});
			Out.Append(Raw.GetData() + Offset, Length);
			Offset += Length;
		} while (Offset < Raw.Num());
		uint32 A = 1, B = 0;
		for (const uint8 Byte : Raw) { A = (A + Byte) % 65521u; B = (B + A) % 65521u; }
		AppendBigEndian(Out, (B << 16) | A);
		return Out;
	}

	struct FPngChunk
	{
		const char* Type;
		TArray<uint8> Data;
	};

	/**
	 * A PNG of the given IHDR fields whose rows are the given bytes (filter bytes added here);
	 * extra chunks (PLTE, tRNS) go before the pixels.
	 */
	inline TArray<uint8> MakePng(uint32 Width, uint32 Height, uint8 BitDepth, uint8 ColorType, const TArray<uint8>& Rows, int32 RowBytes,
		std::initializer_list<FPngChunk> Extra = {})
	{
		TArray<uint8> Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		TArray<uint8> Header;
		AppendBigEndian(Header, Width);
		AppendBigEndian(Header, Height);
		Header.Append({BitDepth, ColorType, 0, 0, 0});
		AppendChunk(Png, "IHDR", Header);
		for (const FPngChunk& Chunk : Extra) { AppendChunk(Png, Chunk.Type, Chunk.Data); }
		TArray<uint8> Filtered;
		for (int32 Row = 0; RowBytes > 0 && Row * RowBytes < Rows.Num(); ++Row)
		{
			Filtered.Add(0);
			Filtered.Append(Rows.GetData() + Row * RowBytes, RowBytes);
		}
		AppendChunk(Png, "IDAT", StoredZlib(Filtered));
		AppendChunk(Png, "IEND", {});
		return Png;
	}

	/** A TGA header followed by the given body (colour map and pixels). */
	inline TArray<uint8> MakeTga(uint8 ImageType, uint16 Width, uint16 Height, uint8 PixelDepth, uint8 Descriptor, const TArray<uint8>& Body,
		uint8 ColorMapType = 0, uint16 MapLength = 0, uint8 MapDepth = 0)
	{
		TArray<uint8> Tga = {0, ColorMapType, ImageType, 0, 0, (uint8)(MapLength & 0xFF), (uint8)(MapLength >> 8), MapDepth, 0, 0, 0, 0,
			(uint8)(Width & 0xFF), (uint8)(Width >> 8), (uint8)(Height & 0xFF), (uint8)(Height >> 8), PixelDepth, Descriptor};
		Tga.Append(Body);
		return Tga;
	}
}
