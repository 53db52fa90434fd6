/*
 * Reads TGA files into top-down grey or BGRA pixels and writes uncompressed 32-bit ones.
 * LoadHeader validates the header and sets the size and Format, which Decode relies on, so it has
 * to succeed first. Decode parses the header again for the remaining fields, expands the colour
 * map if there is one, unpacks the pixels in file order, and only then turns rows and columns the
 * right way round into RawData. Compress goes the other way, converting the raw pixels to BGRA
 * behind a fixed header.
 */
#include "TgaImageWrapper.h"

#include <cstring>

namespace
{
	constexpr int32 TgaHeaderSize = 18;

	// ReadHeader fills this field by field from the bytes, so the struct's padding need not match
	// the file. Two-byte fields are widened to int32 for the arithmetic later.
	struct FTgaHeader
	{
		uint8 IdLength = 0;
		uint8 ColorMapType = 0;
		uint8 ImageType = 0;
		int32 ColorMapStart = 0;
		int32 ColorMapLength = 0;
		uint8 ColorMapDepth = 0;
		int32 Width = 0;
		int32 Height = 0;
		uint8 PixelDepth = 0;
		uint8 Descriptor = 0;

		// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; IsSane has turned away other
		// values.
		bool IsRle() const { return ImageType >= 9; }
		bool IsColorMapped() const { return ImageType == 1 || ImageType == 9; }
		bool IsGray() const { return ImageType == 3 || ImageType == 11; }
		bool IsTopDown() const { return (Descriptor & 0x20) != 0; }
		bool IsRightToLeft() const { return (Descriptor & 0x10) != 0; }
		int32 AlphaBits() const { return Descriptor & 0x0F; }
	};

	// TGA stores its numbers low byte first, whatever the machine's own order.
	uint16 Read16(const uint8* Bytes) { return (uint16)(Bytes[0] | (Bytes[1] << 8)); }

	FTgaHeader ReadHeader(const uint8* Bytes)
	{
		FTgaHeader Header;
		Header.IdLength = Bytes[0];
		Header.ColorMapType = Bytes[1];
		Header.ImageType = Bytes[2];
		Header.ColorMapStart = Read16(Bytes + 3);
		Header.ColorMapLength = Read16(Bytes + 5);
		Header.ColorMapDepth = Bytes[7];
		// Bytes 8 to 11 give the image's position on a screen, which does not affect the pixels,
		// so they are skipped.
		Header.Width = Read16(Bytes + 12);
		Header.Height = Read16(Bytes + 14);
		Header.PixelDepth = Bytes[16];
		Header.Descriptor = Bytes[17];
		return Header;
	}

	// TGA has no signature at its start, so the fields themselves must show whether this is one.
	// The checks also limit Decode to the depths it can unpack.
	bool IsSane(const FTgaHeader& Header)
	{
		const uint8 Type = Header.ImageType;
		if (Type != 1 && Type != 2 && Type != 3 && Type != 9 && Type != 10 && Type != 11) { return false; }
		if (Header.ColorMapType > 1 || Header.Width == 0 || Header.Height == 0 || (Header.Descriptor & 0xC0) != 0) { return false; }
		if (Header.IsColorMapped())
		{
			// Indices must be 8 bits wide because Decode looks up a single byte per pixel.
			return Header.ColorMapType == 1 && Header.PixelDepth == 8 && Header.ColorMapLength > 0
				&& (Header.ColorMapDepth == 15 || Header.ColorMapDepth == 16 || Header.ColorMapDepth == 24 || Header.ColorMapDepth == 32);
		}
		// At 16 bits each pixel is a grey byte followed by an alpha byte.
		if (Header.IsGray()) { return Header.PixelDepth == 8 || Header.PixelDepth == 16; }
		return Header.PixelDepth == 15 || Header.PixelDepth == 16 || Header.PixelDepth == 24 || Header.PixelDepth == 32;
	}

	/** One stored colour (15 to 32 bits) as BGRA. */
	void ColorToBgra(const uint8* Value, int32 Depth, bool bAlphaBit, uint8* Out)
	{
		if (Depth == 15 || Depth == 16)
		{
			const uint16 Packed = Read16(Value);
			const uint8 B = (uint8)(Packed & 0x1F), G = (uint8)((Packed >> 5) & 0x1F), R = (uint8)((Packed >> 10) & 0x1F);
			// Repeating the top three bits below the five stretches the range fully: 31 becomes
			// 255, 16 becomes 132 and 0 stays 0.
			Out[0] = (uint8)((B << 3) | (B >> 2));
			Out[1] = (uint8)((G << 3) | (G >> 2));
			Out[2] = (uint8)((R << 3) | (R >> 2));
			// The top bit counts as alpha only at depth 16 and when the caller asks for it;
			// otherwise the colour is opaque.
			Out[3] = (Depth == 16 && bAlphaBit) ? ((Packed & 0x8000) ? 255 : 0) : 255;
			return;
		}
		Out[0] = Value[0];
		Out[1] = Value[1];
		Out[2] = Value[2];
		Out[3] = Depth == 32 ? Value[3] : 255;
	}
}

bool FTgaImageWrapper::IsPlausibleHeader(const uint8* Bytes, int64 Size)
{
	if (!Bytes || Size < TgaHeaderSize) { return false; }
	const FTgaHeader Header = ReadHeader(Bytes);
	// At least one byte must follow the header and the id field; whether all the pixels are there
	// is left to Decode.
	return IsSane(Header) && Size > TgaHeaderSize + Header.IdLength;
}

bool FTgaImageWrapper::LoadHeader()
{
	if (!IsPlausibleHeader(CompressedData.GetData(), CompressedData.Num())) { return Fail(TEXT("not a TGA file")); }
	const FTgaHeader Header = ReadHeader(CompressedData.GetData());
	Width = Header.Width;
	Height = Header.Height;
	// Grey with alpha comes out as colour, since the raw layouts have no grey-and-alpha.
	Format = Header.IsGray() && Header.PixelDepth == 8 ? ERGBFormat::Gray : ERGBFormat::BGRA;
	// Five-bit and colour-mapped pixels are widened to bytes as well, so each accepted file
	// decodes to 8 bits a channel.
	BitDepth = 8;
	return true;
}

bool FTgaImageWrapper::Decode()
{
	const uint8* Bytes = CompressedData.GetData();
	const int64 Size = CompressedData.Num();
	const FTgaHeader Header = ReadHeader(Bytes);
	int64 Offset = TgaHeaderSize + Header.IdLength;

	// The colour map, always read when present (some files carry one they do not use).
	TArray<uint8> Palette;
	// Even an unused map has to be stepped over, or Offset would not reach the pixels.
	if (Header.ColorMapType == 1)
	{
		const int32 EntryBytes = (Header.ColorMapDepth + 7) / 8;
		const int64 MapBytes = (int64)Header.ColorMapLength * EntryBytes;
		// IsSane checks the map's depth only for colour-mapped images, so other files can arrive
		// here with an odd one; a depth of 8, for instance, gives one byte per entry and is
		// refused.
		if (EntryBytes < 2 || EntryBytes > 4 || Offset + MapBytes > Size) { return Fail(TEXT("damaged TGA: the colour map runs past the end")); }
		Palette.SetNumUninitialized(Header.ColorMapLength * 4);
		for (int32 Entry = 0; Entry < Header.ColorMapLength; ++Entry)
		{
			ColorToBgra(Bytes + Offset + (int64)Entry * EntryBytes, Header.ColorMapDepth, true, Palette.GetData() + Entry * 4);
		}
		Offset += MapBytes;
	}

	// Rounding up gives 15-bit pixels two bytes, the same as 16-bit ones.
	const int32 InBytes = (Header.PixelDepth + 7) / 8;
	const bool bGrayOut = Format == ERGBFormat::Gray;
	const int32 OutBytes = bGrayOut ? 1 : 4;
	const bool bAlphaBit = Header.AlphaBits() > 0;
	const int64 NumPixels = (int64)Width * Height;
	TArray<uint8> Pixels;
	Pixels.SetNumUninitialized((int32)(NumPixels * OutBytes));

	// Writes one stored pixel at its place in file order. It fails only when a colour index falls
	// outside the map.
	auto Store = [&](const uint8* Value, int64 Index) -> bool
	{
		uint8* Out = Pixels.GetData() + Index * OutBytes;
		if (Header.IsColorMapped())
		{
			// The map may leave out its first colours, and ColorMapStart is the index of the first
			// one stored: with a start of 10, the value 12 picks entry 2.
			const int32 Entry = (int32)Value[0] - Header.ColorMapStart;
			if (Entry < 0 || Entry >= Header.ColorMapLength) { return false; }
			std::memcpy(Out, Palette.GetData() + Entry * 4, 4);
		}
		else if (Header.IsGray())
		{
			if (bGrayOut) { Out[0] = Value[0]; }
			else { Out[0] = Out[1] = Out[2] = Value[0]; Out[3] = Value[1]; }
		}
		else
		{
			ColorToBgra(Value, Header.PixelDepth, bAlphaBit, Out);
		}
		return true;
	};

	int64 Index = 0;
	if (!Header.IsRle())
	{
		// One check for the whole image keeps every read in the loop below within the file.
		if (Offset + NumPixels * InBytes > Size) { return Fail(TEXT("damaged TGA: the pixels run past the end")); }
		for (; Index < NumPixels; ++Index)
		{
			if (!Store(Bytes + Offset + Index * InBytes, Index)) { return Fail(TEXT("damaged TGA: a colour index outside the map")); }
		}
	}
	else
	{
		while (Index < NumPixels)
		{
			if (Offset >= Size) { return Fail(TEXT("damaged TGA: the runs end early")); }
			const uint8 Packet = Bytes[Offset++];
			// The low seven bits hold the count less one, and the top bit marks a repeated pixel:
			// 0x83 is one pixel repeated four times, 0x03 is four separate pixels.
			const int64 Count = (Packet & 0x7F) + 1;
			// A run that would overflow the image is cut, as other readers do; one that overflows the file is an error.
			const int64 Take = FMath::Min(Count, NumPixels - Index);
			if (Packet & 0x80)
			{
				if (Offset + InBytes > Size) { return Fail(TEXT("damaged TGA: the runs end early")); }
				for (int64 Repeat = 0; Repeat < Take; ++Repeat)
				{
					if (!Store(Bytes + Offset, Index++)) { return Fail(TEXT("damaged TGA: a colour index outside the map")); }
				}
				// A run stores a single pixel however often it repeats, so Offset moves on by one.
				Offset += InBytes;
			}
			else
			{
				// Checks the packet's full Count and not Take, so a packet cut at the image's edge
				// must still be complete in the file.
				if (Offset + Count * InBytes > Size) { return Fail(TEXT("damaged TGA: the runs end early")); }
				for (int64 Raw = 0; Raw < Take; ++Raw)
				{
					if (!Store(Bytes + Offset + Raw * InBytes, Index++)) { return Fail(TEXT("damaged TGA: a colour index outside the map")); }
				}
				Offset += Count * InBytes;
			}
		}
	}

	// Rows to top-down, left-to-right order.
	RawData.SetNumUninitialized(Pixels.Num());
	const int64 RowBytes = (int64)Width * OutBytes;
	for (int32 Row = 0; Row < Height; ++Row)
	{
		// Without the top-down flag the file starts with the bottom row: in an image of three
		// rows, output row 0 comes from stored row 2.
		const int32 SourceRow = Header.IsTopDown() ? Row : Height - 1 - Row;
		const uint8* From = Pixels.GetData() + SourceRow * RowBytes;
		uint8* To = RawData.GetData() + Row * RowBytes;
		if (!Header.IsRightToLeft()) { std::memcpy(To, From, (SIZE_T)RowBytes); continue; }
		// Mirrors whole pixels, so the channel order within each one is kept.
		for (int32 Column = 0; Column < Width; ++Column) { std::memcpy(To + Column * OutBytes, From + (Width - 1 - Column) * OutBytes, (SIZE_T)OutBytes); }
	}
	return true;
}

bool FTgaImageWrapper::CanCompress(ERGBFormat InFormat, int32 InBitDepth) const
{
	return InBitDepth == 8 && (InFormat == ERGBFormat::RGBA || InFormat == ERGBFormat::BGRA);
}

bool FTgaImageWrapper::Compress(int32 Quality, TArray<uint8>& OutData)
{
	uint8 Header[TgaHeaderSize] = {};
	// Type 2 is uncompressed true colour, with no colour map.
	Header[2] = 2;
	Header[12] = (uint8)(Width & 0xFF);
	Header[13] = (uint8)(Width >> 8);
	Header[14] = (uint8)(Height & 0xFF);
	Header[15] = (uint8)(Height >> 8);
	Header[16] = 32;
	// 0x20 marks the rows as top-down, so they need no flipping, and the low 8 declares eight
	// alpha bits.
	Header[17] = 0x28;
	OutData.Append(Header, TgaHeaderSize);
	TArray<uint8> Bgra;
	// TGA stores 32-bit pixels as BGRA, so once converted they are appended unchanged.
	if (!UE::ImageWrapper::Private::ConvertRaw(RawData, RawFormat, RawBitDepth, Width, Height, ERGBFormat::BGRA, 8, Bgra)) { return Fail(TEXT("TGA encoding failed")); }
	OutData.Append(Bgra);
	return true;
}
