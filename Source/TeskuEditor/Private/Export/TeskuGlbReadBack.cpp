// The upload GLB read back after the engine's exporter wrote it: one PNG base colour per slot is
// appended to the buffer and linked from the slot's material; nothing already in the file moves.
#include "TeskuGlbExporter.h"

#include <cstring>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace Tesku::Private::GlbReadBack
{
	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	constexpr uint32 Magic = 0x46546C67;
	constexpr uint32 JsonChunk = 0x4E4F534A;
	constexpr uint32 BinChunk = 0x004E4942;
	const TCHAR* const NotAGlb = TEXT("the exporter did not write a GLB");
	const TCHAR* const Truncated = TEXT("the GLB is truncated");
	const TCHAR* const BadJson = TEXT("the GLB's JSON could not be read");

	// Builds the value from the highest byte down, so the result depends on neither the machine's
	// byte order nor alignment: the bytes 67 6C 54 46 give 0x46546C67. The caller must have
	// checked that four bytes exist at Offset.
	uint32 ReadWord(const TArray<uint8>& Bytes, int64 Offset)
	{
		uint32 Value = 0;
		for (int32 Byte = 3; Byte >= 0; --Byte) { Value = (Value << 8) | Bytes[Offset + Byte]; }
		return Value;
	}

	void WriteWord(TArray<uint8>& Out, uint32 Value)
	{
		for (int32 Byte = 0; Byte < 4; ++Byte) { Out.Add((uint8)(Value >> (8 * Byte))); }
	}

	// Adds nothing when the length is already a multiple of 4; 5 bytes grow to 8. The caller picks
	// a Fill that is harmless to whoever reads the chunk.
	void PadTo4(TArray<uint8>& Bytes, uint8 Fill)
	{
		while (Bytes.Num() % 4 != 0) { Bytes.Add(Fill); }
	}

	// A missing field gives an empty array. The array is a copy whose elements still point at
	// Root's objects: an edit inside an element reaches Root at once, but an added element counts
	// only after SetArrayField.
	FJsonArray ArrayOrEmpty(const FJsonObject& Root, const TCHAR* Name)
	{
		FJsonArray Values;
		Root.TryGetArrayField(Name, Values);
		return Values;
	}

	TSharedPtr<FJsonValue> Object(const TSharedRef<FJsonObject>& Value) { return MakeShared<FJsonValueObject>(Value); }
}

bool FTeskuGlbExporter::ReadBackAndPatch(TArray<uint8>& Bytes, const TMap<FString, FTeskuGlbSlotSource>& SlotSources, FString& OutError)
{
	return PatchWithImages(Bytes, EmbeddedImages(SlotSources), OutError);
}

TMap<FString, FTeskuGlbEmbeddedImage> FTeskuGlbExporter::EmbeddedImages(const TMap<FString, FTeskuGlbSlotSource>& SlotSources)
{
	TMap<FString, FTeskuGlbEmbeddedImage> Images;
	// A texture several slots share is encoded once.
	TMap<const UTexture*, TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe>> Encoded;
	for (const TPair<FString, FTeskuGlbSlotSource>& Slot : SlotSources)
	{
		const FTeskuGlbSlotSource& Source = Slot.Value;
		FTeskuGlbEmbeddedImage& Image = Images.Add(Slot.Key);
		Image.Texture = Source.Texture;
		Image.Tint = Source.Tint;
		// A PNG made beforehand wins over encoding here. A slot with neither texture nor PNG
		// leaves with its tint alone, and PatchWithImages makes the solid image.
		Image.Png = Source.Encoded;
		if (!Source.Texture) { continue; }
		// The name is copied now so that PatchWithImages can run on any thread: there the texture
		// pointer serves only as a map key and a null test.
		Image.TextureName = Source.Texture->GetName();
		if (Image.Png.IsValid()) { continue; }
		if (const TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe>* Found = Encoded.Find(Source.Texture))
		{
			Image.Png = *Found;
			continue;
		}
		const TSharedRef<TArray<uint8>, ESPMode::ThreadSafe> Png = MakeShared<TArray<uint8>, ESPMode::ThreadSafe>();
		if (Source.EncodePng(*Png)) { Image.Png = Png; }
		// A failed encode is remembered too, as a null PNG, so slots sharing the texture don't try
		// again; PatchWithImages then reports the slot.
		Encoded.Add(Source.Texture, Image.Png);
	}
	return Images;
}

bool FTeskuGlbExporter::PatchWithImages(TArray<uint8>& Bytes, const TMap<FString, FTeskuGlbEmbeddedImage>& SlotImages, FString& OutError)
{
	using namespace Tesku::Private::GlbReadBack;
	const int64 Size = Bytes.Num();
	// The first 20 bytes are the 12-byte file header and the JSON chunk's length (at 12) and type
	// (at 16). The size is tested first so that both reads stay in range.
	if (Size < 20 || ReadWord(Bytes, 0) != Magic || ReadWord(Bytes, 16) != JsonChunk)
	{
		OutError = NotAGlb;
		return false;
	}
	// Offsets in 64 bits: a length near 2^32 must not wrap round to a small one.
	const int64 JsonLength = ReadWord(Bytes, 12);
	if (20 + JsonLength > Size)
	{
		OutError = Truncated;
		return false;
	}
	// The buffer is the file's own BIN chunk (read in place, not copied) followed by Appended.
	int64 BinLength = 0;
	// With a JSON length of 100, the next chunk has its length at 120, its type at 124 and its
	// data from 128. Without a BIN chunk BinLength stays 0 and the buffer consists of Appended
	// alone.
	if (20 + JsonLength + 8 <= Size && ReadWord(Bytes, 24 + JsonLength) == BinChunk)
	{
		BinLength = ReadWord(Bytes, 20 + JsonLength);
		if (28 + JsonLength + BinLength > Size)
		{
			OutError = Truncated;
			return false;
		}
	}
	const int64 BinStart = 28 + JsonLength;
	TArray<uint8> Appended;
	// Captured by reference, so each call sees what has been appended so far. The result is also
	// the next free offset in the joined buffer.
	auto BufferSize = [&BinLength, &Appended] { return BinLength + Appended.Num(); };
	auto PadBufferTo4 = [&BufferSize, &Appended] { while (BufferSize() % 4 != 0) { Appended.Add(0); } };

	int64 TextLength = JsonLength;
	// A zero byte at the end is not JSON text, so one is dropped before parsing. The length test
	// keeps an empty chunk from looking at the header byte before it.
	if (TextLength > 0 && Bytes[20 + TextLength - 1] == 0) { --TextLength; }
	const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Bytes.GetData() + 20), (int32)TextLength);
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Text.Length(), Text.Get())), Root) || !Root.IsValid())
	{
		OutError = BadJson;
		return false;
	}

	FJsonArray Buffers = ArrayOrEmpty(*Root, TEXT("buffers"));
	FJsonArray BufferViews = ArrayOrEmpty(*Root, TEXT("bufferViews"));
	FJsonArray Images = ArrayOrEmpty(*Root, TEXT("images"));
	FJsonArray Textures = ArrayOrEmpty(*Root, TEXT("textures"));
	FJsonArray Samplers = ArrayOrEmpty(*Root, TEXT("samplers"));
	const FJsonArray Materials = ArrayOrEmpty(*Root, TEXT("materials"));
	// The first buffer is the one a GLB keeps in its BIN chunk, so a file without buffers gets an
	// entry to describe the appended images.
	if (Buffers.IsEmpty()) { Buffers.Add(Object(MakeShared<FJsonObject>())); }
	const TSharedPtr<FJsonObject> FirstBuffer = Buffers[0].IsValid() && Buffers[0]->Type == EJson::Object ? Buffers[0]->AsObject() : nullptr;
	if (!FirstBuffer.IsValid())
	{
		OutError = BadJson;
		return false;
	}

	const TSharedRef<FJsonObject> Sampler = MakeShared<FJsonObject>();
	Sampler->SetNumberField(TEXT("magFilter"), 9729);
	Sampler->SetNumberField(TEXT("minFilter"), 9987);
	Sampler->SetNumberField(TEXT("wrapS"), 10497);
	Sampler->SetNumberField(TEXT("wrapT"), 10497);
	// New entries go at the end of their arrays, so the indices already used in the file stay
	// valid. The textures added below share this one sampler.
	const int32 SamplerIndex = Samplers.Num();
	Samplers.Add(Object(Sampler));

	// Each texture and each tint is embedded once, however many slots use it.
	TMap<const UTexture*, int32> TextureIndexOfTexture;
	TMap<FColor, int32> TextureIndexOfTint;
	for (const TSharedPtr<FJsonValue>& Value : Materials)
	{
		const TSharedPtr<FJsonObject> Material = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
		FString Name;
		if (!Material.IsValid() || !Material->TryGetStringField(TEXT("name"), Name)) { continue; }
		const FTeskuGlbEmbeddedImage* Source = SlotImages.Find(Name);
		// A material whose name matches no slot stays as the exporter wrote it.
		if (!Source) { continue; }

		// Alpha is fixed at 255, as in the solid image itself, so tints that differ only in alpha
		// share one image.
		const FColor TintKey(Source->Tint.R, Source->Tint.G, Source->Tint.B, 255);
		const int32* Cached = Source->Texture ? TextureIndexOfTexture.Find(Source->Texture) : TextureIndexOfTint.Find(TintKey);
		int32 TextureIndex = Cached ? *Cached : INDEX_NONE;
		if (!Cached)
		{
			TArray<uint8> Solid;
			// Only a slot without a texture gets a solid fill. A texture whose PNG is missing
			// leaves Solid empty and ends in the error below, rather than being sent as a plain
			// colour.
			if (!Source->Png.IsValid() && !Source->Texture)
			{
				FTeskuGlbSlotSource Fill;
				Fill.Tint = Source->Tint;
				Fill.EncodePng(Solid);
			}
			const TArray<uint8>& Png = Source->Png.IsValid() ? *Source->Png : Solid;
			if (Png.IsEmpty())
			{
				OutError = FString::Printf(TEXT("the base colour of slot '%s' (%s) has no readable source pixels"), *Name,
					Source->Texture ? *Source->TextureName : TEXT("fill"));
				return false;
			}
			// Must come before the offset is read: with 1002 bytes in the buffer, two zeros are
			// added and the image starts at 1004.
			PadBufferTo4();
			const TSharedRef<FJsonObject> View = MakeShared<FJsonObject>();
			View->SetNumberField(TEXT("buffer"), 0);
			View->SetNumberField(TEXT("byteOffset"), (double)BufferSize());
			View->SetNumberField(TEXT("byteLength"), Png.Num());
			BufferViews.Add(Object(View));
			Appended.Append(Png);

			const TSharedRef<FJsonObject> Image = MakeShared<FJsonObject>();
			Image->SetNumberField(TEXT("bufferView"), BufferViews.Num() - 1);
			Image->SetStringField(TEXT("mimeType"), TEXT("image/png"));
			Image->SetStringField(TEXT("name"), Source->Texture ? Source->TextureName : FString::Printf(TEXT("%s_blank"), *Name));
			Images.Add(Object(Image));
			const TSharedRef<FJsonObject> Texture = MakeShared<FJsonObject>();
			Texture->SetNumberField(TEXT("sampler"), SamplerIndex);
			Texture->SetNumberField(TEXT("source"), Images.Num() - 1);
			TextureIndex = Textures.Num();
			Textures.Add(Object(Texture));
			if (Source->Texture) { TextureIndexOfTexture.Add(Source->Texture, TextureIndex); }
			else { TextureIndexOfTint.Add(TintKey, TextureIndex); }
		}

		TSharedPtr<FJsonObject> Pbr;
		const TSharedPtr<FJsonObject>* Existing = nullptr;
		// An existing block is extended so that its other values survive; only its base-colour
		// link is replaced.
		if (Material->TryGetObjectField(TEXT("pbrMetallicRoughness"), Existing) && Existing && Existing->IsValid()) { Pbr = *Existing; }
		else { Pbr = MakeShared<FJsonObject>(); }
		const TSharedRef<FJsonObject> Link = MakeShared<FJsonObject>();
		Link->SetNumberField(TEXT("index"), TextureIndex);
		Pbr->SetObjectField(TEXT("baseColorTexture"), Link);
		Material->SetObjectField(TEXT("pbrMetallicRoughness"), Pbr);
	}

	// Nothing may be appended after this: the same size goes into the JSON, the file length and
	// the BIN chunk's length, and the three must agree.
	PadBufferTo4();
	FirstBuffer->SetNumberField(TEXT("byteLength"), (double)BufferSize());
	// A buffer held in the BIN chunk must have no uri, or readers would look for its data
	// elsewhere.
	FirstBuffer->RemoveField(TEXT("uri"));
	Root->SetArrayField(TEXT("buffers"), Buffers);
	Root->SetArrayField(TEXT("bufferViews"), BufferViews);
	Root->SetArrayField(TEXT("images"), Images);
	Root->SetArrayField(TEXT("textures"), Textures);
	Root->SetArrayField(TEXT("samplers"), Samplers);

	FString Document;
	FJsonSerializer::Serialize(Root.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Document));
	const FTCHARToUTF8 Utf8(Document);
	TArray<uint8> Json(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	// Padding with spaces keeps the chunk valid JSON, and the length written below includes them.
	PadTo4(Json, ' ');

	TArray<uint8> Patched;
	// 28 is the file header (12) plus two chunk headers (8 each): 1000 bytes of JSON and a
	// 5000-byte buffer make a 6028-byte file.
	Patched.Reserve((int32)(28 + Json.Num() + BufferSize()));
	WriteWord(Patched, Magic);
	WriteWord(Patched, 2);
	WriteWord(Patched, (uint32)(28 + Json.Num() + BufferSize()));
	WriteWord(Patched, (uint32)Json.Num());
	WriteWord(Patched, JsonChunk);
	Patched.Append(Json);
	WriteWord(Patched, (uint32)BufferSize());
	WriteWord(Patched, BinChunk);
	// The old data goes first, so the byte offsets of the existing buffer views still hold.
	Patched.Append(Bytes.GetData() + BinStart, (int32)BinLength);
	Patched.Append(Appended);
	// The only write to Bytes, after the last failure return and after its BIN data has been
	// copied out.
	Bytes = MoveTemp(Patched);
	return true;
}
