// The read-back and patch of upload GLBs: files that are not whole GLBs are refused with the bytes
// untouched; whole ones get one PNG per slot source (textures and tints each once), materials
// linked to them, and a layout that stays aligned.
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExporter.h"
#include "TeskuGlbTestSupport.h"
#include "TestGlbFile.h"

namespace
{
	// Builds on the shared fixture with what these tests repeat: JSON documents to wrap with
	// HandGlb, slot sources of both kinds, and lookups that follow glTF's index links from a
	// material through texture and image to the PNG bytes.
	class FGlbReadBackTest : public FGlbTest
	{
	protected:
		/** A valid glTF document with the materials given as JSON text, and no geometry. */
		static FString Document(const FString& Materials, const FString& Extra = FString())
		{
			// Empty Materials leaves the key out altogether, which differs from an empty list.
			// Extra is pasted in as it stands, so it must bring its own leading comma. The joined
			// temporary string lives until Printf returns, so pointing into it is fine here.
			return FString::Printf(TEXT("{\"asset\":{\"version\":\"2.0\"}%s%s}"), Materials.IsEmpty() ? TEXT("") : *(TEXT(",\"materials\":") + Materials),
				*Extra);
		}

		// Leaves Tint at its default; TintSource is the counterpart that leaves Texture unset.
		static FTeskuGlbSlotSource TextureSource(UTexture* Texture)
		{
			FTeskuGlbSlotSource Source;
			Source.Texture = Texture;
			return Source;
		}

		static FTeskuGlbSlotSource TintSource(FColor Tint)
		{
			FTeskuGlbSlotSource Source;
			Source.Tint = Tint;
			return Source;
		}

		/** The material's base-colour texture index; INDEX_NONE without one. */
		static int32 LinkedTexture(const FTestGlbFile& File, int32 Material)
		{
			const TSharedPtr<FJsonObject> Object = File.Element(TEXT("materials"), Material);
			const TSharedPtr<FJsonObject>* Pbr = nullptr;
			const TSharedPtr<FJsonObject>* Link = nullptr;
			// The order of the tests matters: Pbr is only dereferenced once the lookup before it
			// has filled it in. A material that is not an object, has no PBR block or has no link
			// ends in INDEX_NONE.
			if (!Object.IsValid() || !Object->TryGetObjectField(TEXT("pbrMetallicRoughness"), Pbr) || !(*Pbr)->TryGetObjectField(TEXT("baseColorTexture"), Link))
			{
				return INDEX_NONE;
			}
			return (int32)(*Link)->GetNumberField(TEXT("index"));
		}

		/** The PNG bytes behind a glTF texture. */
		static TArray<uint8> TexturePng(const FTestGlbFile& File, int32 Texture)
		{
			// Two hops: the texture's source picks the image, and the image's bufferView picks the
			// bytes. Nothing is checked on the way, so the index must exist; a result of
			// LinkedTexture has to be compared with INDEX_NONE or an expected index first.
			const int32 Image = (int32)File.Element(TEXT("textures"), Texture)->GetNumberField(TEXT("source"));
			return File.ViewBytes((int32)File.Element(TEXT("images"), Image)->GetNumberField(TEXT("bufferView")));
		}
	};
}

TEST_F(FGlbReadBackTest, WhatIsNotAWholeGlbIsRefusedAndTheBytesStayAsTheyWere)
{
	// The material has a matching entry in Sources below, so a file that slipped past the checks
	// would have something to patch and the byte comparison would notice.
	const FString Good = Document(TEXT("[{\"name\":\"body\"}]"));
	TArray<uint8> WrongMagic = HandGlb(Good, {});
	WrongMagic[0] = 'x';
	TArray<uint8> WrongType = HandGlb(Good, {});
	// Offset 16 is the first letter of the first chunk's type: 12 bytes of file header, then 4 of
	// chunk length. The type no longer reads JSON.
	WrongType[16] = 'B';
	TArray<uint8> NineteenBytes = HandGlb(Good, {});
	// The file header (12) and one chunk header (8) need 20 bytes, so this is one short of the
	// smallest readable file.
	NineteenBytes.SetNum(19);
	struct FCase
	{
		const char* Name;
		TArray<uint8> Bytes;
		const TCHAR* Error;
	};
	// The trailing numbers replace the true chunk lengths, with -1 keeping the real one.
	// Good.Len() + 20 overshoots because at most 3 bytes of padding, an 8-byte chunk header and 4
	// data bytes follow the text. 0xFFFFFFF0 plus the 20 bytes before the text is 2^32 + 4, which
	// would wrap to 4 in 32-bit arithmetic and look in range. The last one claims 9 bytes where 4
	// exist.
	const FCase Cases[] = {
		{"19 bytes", NineteenBytes, TEXT("the exporter did not write a GLB")},
		{"magic", WrongMagic, TEXT("the exporter did not write a GLB")},
		{"first chunk not JSON", WrongType, TEXT("the exporter did not write a GLB")},
		{"JSON chunk past the end", HandGlb(Good, {0, 0, 0, 0}, false, Good.Len() + 20), TEXT("the GLB is truncated")},
		{"JSON length near 2^32", HandGlb(Good, {}, false, 0xFFFFFFF0ll), TEXT("the GLB is truncated")},
		{"buffer chunk past the end", HandGlb(Good, {1, 2, 3, 4}, false, -1, 9), TEXT("the GLB is truncated")},
		{"JSON broken off", HandGlb(TEXT("{\"asset\":{\"version\":\"2.0\"},\"materials\":[{"), {}), TEXT("the GLB's JSON could not be read")},
		{"an array", HandGlb(TEXT("[1,2,3]"), {}), TEXT("the GLB's JSON could not be read")},
		{"first buffer not an object", HandGlb(Document(FString(), TEXT(",\"buffers\":[7]")), {}), TEXT("the GLB's JSON could not be read")},
	};
	TMap<FString, FTeskuGlbSlotSource> Sources;
	Sources.Add(TEXT("body"), TintSource(FColor::Red));
	for (const FCase& Case : Cases)
	{
		// The call patches its array in place, so it gets a copy and Case.Bytes stays as the
		// reference for the comparison.
		TArray<uint8> Bytes = Case.Bytes;
		FString Error;
		EXPECT_FALSE(FTeskuGlbExporter::ReadBackAndPatch(Bytes, Sources, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name << ": " << Error.ToUtf8();
		EXPECT_EQ(Bytes, Case.Bytes) << Case.Name;
	}
}

TEST_F(FGlbReadBackTest, EachSlotGetsItsOwnImageDecodingToTheTexturesSourcePixels)
{
	// The sizes differ from each other and neither is square, so swapped textures or swapped width
	// and height show up in the checks on the decoded images.
	UTexture2D* Body = NewPatternTexture(TEXT("T_Body"), 5, 3);
	UTexture2D* Trim = NewPatternTexture(TEXT("T_Trim"), 2, 7);
	TMap<FString, FTeskuGlbSlotSource> Sources;
	Sources.Add(TEXT("body"), TextureSource(Body));
	Sources.Add(TEXT("trim"), TextureSource(Trim));
	// A buffer of six bytes, as a foreign writer might leave it: the PNGs still start on a multiple of 4.
	const TArray<uint8> OldBuffer = {1, 2, 3, 4, 5, 6};
	// The document starts with a buffer that has a uri, an empty image list and one sampler, so
	// the patch has to extend what exists. The uri must go, since the first buffer now means the
	// GLB's own binary chunk.
	TArray<uint8> Bytes = HandGlb(Document(TEXT("[{\"name\":\"body\"},{\"name\":\"trim\"}]"),
		TEXT(",\"buffers\":[{\"byteLength\":6,\"uri\":\"old.bin\"}],\"images\":[],\"samplers\":[{\"magFilter\":9728}]")), OldBuffer);
	FString Error;
	ASSERT_TRUE(FTeskuGlbExporter::ReadBackAndPatch(Bytes, Sources, Error)) << Error.ToUtf8();
	FTestGlbFile::KeepForValidator(Bytes);

	const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
	ASSERT_TRUE(File.Error.IsEmpty()) << File.Error.ToUtf8();
	EXPECT_EQ(File.Version, 2u);
	// 28 is the 12-byte file header plus two chunk headers of 8 bytes each.
	EXPECT_EQ(File.DeclaredLength, 28 + File.JsonChunkLength + File.BinChunkLength);
	EXPECT_EQ(File.DeclaredLength, (uint32)Bytes.Num());
	EXPECT_EQ(File.JsonChunkLength % 4, 0u);
	EXPECT_EQ(File.BinChunkLength % 4, 0u);
	EXPECT_TRUE(File.bHasBin);
	EXPECT_EQ(TArray<uint8>(File.Bin.GetData(), 6), OldBuffer) << "the bytes that were read stay first";
	const TSharedPtr<FJsonObject> Buffer = File.Element(TEXT("buffers"), 0);
	// The declared length covers the whole chunk, including the filler after the six old bytes:
	// the next multiple of 4 is 8.
	EXPECT_EQ(Buffer->GetNumberField(TEXT("byteLength")), File.BinChunkLength);
	EXPECT_FALSE(Buffer->HasField(TEXT("uri")));

	// The earlier sampler keeps index 0; the new one is appended.
	ASSERT_EQ(File.Array(TEXT("samplers")).Num(), 2);
	const TSharedPtr<FJsonObject> Sampler = File.Element(TEXT("samplers"), 1);
	// In glTF's numbers: linear magnification, linear minification with linear mipmaps, and repeat
	// in both directions. The old sampler's 9728 is nearest.
	EXPECT_EQ(Sampler->GetNumberField(TEXT("magFilter")), 9729);
	EXPECT_EQ(Sampler->GetNumberField(TEXT("minFilter")), 9987);
	EXPECT_EQ(Sampler->GetNumberField(TEXT("wrapS")), 10497);
	EXPECT_EQ(Sampler->GetNumberField(TEXT("wrapT")), 10497);
	ASSERT_EQ(File.Array(TEXT("images")).Num(), 2);
	ASSERT_EQ(File.Array(TEXT("textures")).Num(), 2);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		const TSharedPtr<FJsonObject> Image = File.Element(TEXT("images"), Index);
		EXPECT_EQ(Image->GetStringField(TEXT("mimeType")), TEXT("image/png"));
		EXPECT_EQ(File.Element(TEXT("textures"), Index)->GetNumberField(TEXT("sampler")), 1);
		const TSharedPtr<FJsonObject> View = File.Element(TEXT("bufferViews"), (int32)Image->GetNumberField(TEXT("bufferView")));
		EXPECT_EQ((int64)View->GetNumberField(TEXT("byteOffset")) % 4, 0);
		EXPECT_EQ(View->GetNumberField(TEXT("buffer")), 0);
	}
	EXPECT_EQ(File.Element(TEXT("images"), 0)->GetStringField(TEXT("name")), TEXT("T_Body"));
	EXPECT_EQ(File.Element(TEXT("images"), 1)->GetStringField(TEXT("name")), TEXT("T_Trim"));

	const UTexture2D* Expected[2] = {Body, Trim};
	for (int32 Material = 0; Material < 2; ++Material)
	{
		const int32 Texture = LinkedTexture(File, Material);
		// Two different textures are added in the order of the materials, so indices match. This
		// has to stop the test on a mismatch, because TexturePng does not check its index.
		ASSERT_EQ(Texture, Material);
		int32 Width = 0, Height = 0;
		TArray<uint8> Pixels;
		ASSERT_TRUE(DecodePng(TexturePng(File, Texture), Width, Height, Pixels));
		EXPECT_EQ(Width, Expected[Material]->Source.GetSizeX());
		EXPECT_EQ(Height, Expected[Material]->Source.GetSizeY());
		EXPECT_EQ(Pixels, SourcePixels(Expected[Material]));
	}
}

TEST_F(FGlbReadBackTest, ASharedTextureOrTintIsEmbeddedOnceAndMaterialsAreMatchedWithoutCase)
{
	UTexture2D* Shared = NewTexture(TEXT("T_Shared"), 4, 4);
	TMap<FString, FTeskuGlbSlotSource> Sources;
	Sources.Add(TEXT("seat"), TextureSource(Shared));
	Sources.Add(TEXT("legs"), TextureSource(Shared));
	// The two tints differ only in alpha, 255 by default against 7, and are expected to share one
	// image. The keys also differ in case from some material names, as in seat and SEAT.
	Sources.Add(TEXT("Cushion"), TintSource(FColor(200, 100, 50)));
	Sources.Add(TEXT("piping"), TintSource(FColor(200, 100, 50, 7)));
	// By index: 0 has only a name, 1 has PBR values and an old link, 2 has a number where the PBR
	// object belongs, 3 shares the tint, 4 has no source, 5 is not an object and 6 has no name.
	const FString Materials = TEXT("[{\"name\":\"SEAT\"},{\"name\":\"legs\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0.5,0.25,1],")
		TEXT("\"metallicFactor\":0.5,\"baseColorTexture\":{\"index\":7,\"texCoord\":0}}},{\"name\":\"cushion\",\"pbrMetallicRoughness\":3},")
		TEXT("{\"name\":\"piping\"},{\"name\":\"glass\",\"alphaMode\":\"BLEND\"},17,{\"doubleSided\":true}]");
	TArray<uint8> Bytes = HandGlb(Document(Materials), {});
	FString Error;
	ASSERT_TRUE(FTeskuGlbExporter::ReadBackAndPatch(Bytes, Sources, Error)) << Error.ToUtf8();
	const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
	ASSERT_TRUE(File.Error.IsEmpty());

	// Four materials are linked, but only two distinct sources stand behind them.
	ASSERT_EQ(File.Array(TEXT("images")).Num(), 2);
	EXPECT_EQ(File.Element(TEXT("images"), 0)->GetStringField(TEXT("name")), TEXT("T_Shared"));
	EXPECT_EQ(File.Element(TEXT("images"), 1)->GetStringField(TEXT("name")), TEXT("cushion_blank")) << "named after the first material that uses the tint";
	EXPECT_EQ(LinkedTexture(File, 0), 0);
	EXPECT_EQ(LinkedTexture(File, 1), 0);
	EXPECT_EQ(LinkedTexture(File, 2), 1);
	EXPECT_EQ(LinkedTexture(File, 3), 1) << "the same colour, whatever its alpha";
	EXPECT_EQ(LinkedTexture(File, 4), INDEX_NONE);

	const TSharedPtr<FJsonObject> Legs = File.Element(TEXT("materials"), 1)->GetObjectField(TEXT("pbrMetallicRoughness"));
	EXPECT_EQ(Legs->GetNumberField(TEXT("metallicFactor")), 0.5);
	EXPECT_EQ(Legs->GetArrayField(TEXT("baseColorFactor")).Num(), 4);
	EXPECT_FALSE(Legs->GetObjectField(TEXT("baseColorTexture"))->HasField(TEXT("texCoord"))) << "the link is replaced, not merged";
	// The number 3 could not hold a link, so it gave way to a new object with the link as its
	// single field.
	EXPECT_EQ(File.Element(TEXT("materials"), 2)->GetObjectField(TEXT("pbrMetallicRoughness"))->Values.Num(), 1);
	const TSharedPtr<FJsonObject> Glass = File.Element(TEXT("materials"), 4);
	EXPECT_EQ(Glass->Values.Num(), 2);
	EXPECT_EQ(Glass->GetStringField(TEXT("alphaMode")), TEXT("BLEND"));
	// An entry that is not an object keeps its place, so the indices of its neighbours do not
	// shift.
	EXPECT_EQ(File.Array(TEXT("materials"))[5]->AsNumber(), 17);

	int32 Width = 0, Height = 0;
	TArray<uint8> Pixels;
	ASSERT_TRUE(DecodePng(TexturePng(File, 1), Width, Height, Pixels));
	EXPECT_EQ(Width, 4096);
	EXPECT_EQ(Height, 4096);
	// The size is checked first; the loop runs only when it holds, which keeps every index inside
	// the array.
	bool bAllTint = Pixels.Num() == 4096 * 4096 * 4;
	// A step of 4097 goes one row down and one column right, so 4096 samples follow the diagonal
	// from pixel 0 to 4095 * 4097 = 16777215, the last one.
	for (int32 Pixel = 0; bAllTint && Pixel < 4096 * 4096; Pixel += 4097)
	{
		// Bytes are in BGRA order, so the tint (200, 100, 50) reads 50, 100, 200, and the image is
		// opaque.
		bAllTint = Pixels[Pixel * 4] == 50 && Pixels[Pixel * 4 + 1] == 100 && Pixels[Pixel * 4 + 2] == 200 && Pixels[Pixel * 4 + 3] == 255;
	}
	EXPECT_TRUE(bAllTint);
}

TEST_F(FGlbReadBackTest, AFileWithoutBufferOrMaterialsStillGetsTheSamplerAndItsArrays)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Bytes;
	};
	const FCase Cases[] = {
		{"no buffer chunk", HandGlb(Document(FString()), {}, true)},
		{"an empty buffer chunk and an empty buffers list", HandGlb(Document(FString(), TEXT(",\"buffers\":[]")), {})},
		// A single NUL closing the JSON text is not part of it.
		{"JSON closed by a NUL", HandGlb(Document(FString()) + FString(1, u"\0"), {})},
	};
	for (const FCase& Case : Cases)
	{
		TArray<uint8> Bytes = Case.Bytes;
		FString Error;
		// With no sources there is nothing to embed, which leaves only the structure that is
		// written regardless.
		ASSERT_TRUE(FTeskuGlbExporter::ReadBackAndPatch(Bytes, {}, Error)) << Case.Name << ": " << Error.ToUtf8();
		// Not kept for the validator: without any buffer data or image these arrays are empty, which real uploads never are.
		const FTestGlbFile File = FTestGlbFile::Parse(Bytes);
		ASSERT_TRUE(File.Error.IsEmpty()) << Case.Name;
		EXPECT_TRUE(File.bHasBin) << Case.Name << ": both chunks are always written";
		EXPECT_EQ(File.BinChunkLength, 0u) << Case.Name;
		ASSERT_EQ(File.Array(TEXT("buffers")).Num(), 1) << Case.Name;
		EXPECT_EQ(File.Element(TEXT("buffers"), 0)->GetNumberField(TEXT("byteLength")), 0) << Case.Name;
		EXPECT_EQ(File.Array(TEXT("samplers")).Num(), 1) << Case.Name;
		for (const TCHAR* Name : {TEXT("images"), TEXT("textures"), TEXT("bufferViews")})
		{
			const TArray<TSharedPtr<FJsonValue>>* Found = nullptr;
			// The lookup fails on a missing key but succeeds on an empty list, so this proves the
			// key itself was written.
			EXPECT_TRUE(File.Json->TryGetArrayField(Name, Found)) << Case.Name;
		}
		EXPECT_EQ(File.DeclaredLength, (uint32)Bytes.Num()) << Case.Name;
	}
}

TEST_F(FGlbReadBackTest, ASlotWithoutSourcePixelsFailsAtItsMaterialAndTheBytesStayAsTheyWere)
{
	UTexture2D* Fine = NewTexture(TEXT("T_Fine"), 2, 2);
	// Created without ever being given source data, so there are no pixels to encode.
	UTexture2D* Cooked = NewObject<UTexture2D>(CreatePackage(TEXT("/Game/GlbTest/T_NoPixels")), TEXT("T_NoPixels"), RF_Public | RF_Standalone);
	TMap<FString, FTeskuGlbSlotSource> Sources;
	Sources.Add(TEXT("first"), TextureSource(Fine));
	Sources.Add(TEXT("second"), TextureSource(Cooked));
	// The good slot comes first. A patch that changed the array as it went along would already
	// have altered it when the second slot fails.
	const TArray<uint8> Original = HandGlb(Document(TEXT("[{\"name\":\"first\"},{\"name\":\"Second\"}]")), {});
	TArray<uint8> Bytes = Original;
	FString Error;
	EXPECT_FALSE(FTeskuGlbExporter::ReadBackAndPatch(Bytes, Sources, Error));
	EXPECT_EQ(Error, TEXT("the base colour of slot 'Second' (T_NoPixels) has no readable source pixels"));
	EXPECT_EQ(Bytes, Original);

	FTeskuGlbSlotSource Tint;
	// This also fills Bytes, so the last check shows that a failed encode empties its output
	// instead of leaving the earlier PNG there.
	EXPECT_TRUE(Tint.EncodePng(Bytes));
	FTeskuGlbSlotSource NoPixels = TextureSource(Cooked);
	EXPECT_FALSE(NoPixels.EncodePng(Bytes));
	EXPECT_TRUE(Bytes.IsEmpty());
}

TEST_F(FGlbReadBackTest, ATintImageIsEncodedOnceAndThenTheSameFileEachTime)
{
	TArray<uint8> First, Again, Other;
	ASSERT_TRUE(TintSource(FColor(10, 20, 30)).EncodePng(First));
	ASSERT_TRUE(TintSource(FColor(10, 20, 30, 7)).EncodePng(Again)) << "the alpha is not used";
	// The first tint with red and blue exchanged: a mix-up of channels, or of one tint's image
	// with another's, would give the wrong blue below.
	ASSERT_TRUE(TintSource(FColor(30, 20, 10)).EncodePng(Other));
	EXPECT_EQ(Again, First);
	EXPECT_NE(Other, First);
	for (const TArray<uint8>* Png : {&First, &Other})
	{
		int32 Width = 0, Height = 0;
		TArray<uint8> Pixels;
		ASSERT_TRUE(DecodePng(*Png, Width, Height, Pixels));
		EXPECT_EQ(Width, FTeskuGlbSlotSource::TintImageSize);
		EXPECT_EQ(Height, FTeskuGlbSlotSource::TintImageSize);
		const uint8 Blue = Png == &First ? 30 : 10;
		// Half of 4096 * 4096 * 4 is a multiple of 4, so the index lands on a blue byte, at the
		// start of row 2048.
		EXPECT_EQ(Pixels[Pixels.Num() / 2], Blue) << "blue of a pixel in the middle (BGRA)";
	}
}
