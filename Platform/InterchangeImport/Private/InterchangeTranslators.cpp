// The three translators: the formats each reads and how each knows its files by their first bytes.
#include "Fbx/InterchangeFbxTranslator.h"
#include "Gltf/InterchangeGltfTranslator.h"
#include "InterchangeScene.h"
#include "Obj/InterchangeOBJTranslator.h"

#include <cstring>
#include <string>

IMPLEMENT_CLASS(UInterchangeGLTFTranslator)
IMPLEMENT_CLASS(UInterchangeOBJTranslator)
IMPLEMENT_CLASS(UInterchangeFbxTranslator)

namespace UE::Interchange::Private::Translators
{
	// The length is compared first so that memcmp stays inside a short file. Magic ends at its
	// first zero byte, so a signature containing one cannot be tested here.
	bool StartsWith(const TArray<uint8>& Bytes, const char* Magic)
	{
		const size_t Length = std::strlen(Magic);
		return static_cast<size_t>(Bytes.Num()) >= Length && std::memcmp(Bytes.GetData(), Magic, Length) == 0;
	}

	/** The offset of the first byte after a UTF-8 byte order mark and white space. */
	int32 SkipSpace(const TArray<uint8>& Bytes)
	{
		// Gives Bytes.Num() when there is nothing but white space, so a caller must compare the
		// result before indexing. A byte order mark, a line feed and then a brace give 4.
		int32 At = StartsWith(Bytes, "\xEF\xBB\xBF") ? 3 : 0;
		while (At < Bytes.Num() && (Bytes[At] == ' ' || Bytes[At] == '\t' || Bytes[At] == '\r' || Bytes[At] == '\n')) { ++At; }
		return At;
	}

	/** True when the bytes are UTF-8 text without control characters other than white space. */
	bool IsText(const TArray<uint8>& Bytes)
	{
		// Steps one whole character at a time: the lead byte tells how many bytes follow, and At
		// moves past all of them. An empty array counts as text.
		int32 At = 0;
		while (At < Bytes.Num())
		{
			const uint8 Lead = Bytes[At];
			int32 Follow = 0;
			if (Lead < 0x80)
			{
				if (Lead < 0x20 && Lead != '\t' && Lead != '\n' && Lead != '\r' && Lead != '\f' && Lead != '\v') { return false; }
			}
			else if (Lead >= 0xC2 && Lead <= 0xDF) { Follow = 1; }
			else if (Lead >= 0xE0 && Lead <= 0xEF) { Follow = 2; }
			else if (Lead >= 0xF0 && Lead <= 0xF4) { Follow = 3; }
			else { return false; }
			// At + Follow is the character's last byte. In a 3-byte file whose last two bytes are
			// E2 82, At is 1 and Follow is 2, so 3 >= 3 refuses the truncated character before it
			// is read.
			if (Follow > 0 && At + Follow >= Bytes.Num()) { return false; }
			for (int32 Next = 1; Next <= Follow; ++Next)
			{
				// Every following byte must have the bit form 10xxxxxx.
				if ((Bytes[At + Next] & 0xC0) != 0x80) { return false; }
			}
			At += 1 + Follow;
		}
		return true;
	}

	/** UTF-16 text with its byte order mark, which OBJ writers sometimes give. */
	bool IsUtf16Text(const TArray<uint8>& Bytes)
	{
		// UTF-16 units are two bytes, so an odd length cannot be whole text. Only the mark and the
		// length are tested, not the characters.
		return Bytes.Num() % 2 == 0 && (StartsWith(Bytes, "\xFF\xFE") || StartsWith(Bytes, "\xFE\xFF"));
	}

	// Reads little-endian whatever the machine's byte order: 02 00 00 00 gives 2. The caller must
	// make sure that four bytes exist from At on.
	uint32 ReadUint32(const TArray<uint8>& Bytes, int32 At)
	{
		return uint32(Bytes[At]) | uint32(Bytes[At + 1]) << 8 | uint32(Bytes[At + 2]) << 16 | uint32(Bytes[At + 3]) << 24;
	}
}

UInterchangeGLTFTranslator::UInterchangeGLTFTranslator()
{
	// Each entry is the extension, a semicolon and the description. Both constructors must list
	// the same formats.
	Formats = {TEXT("gltf;GL Transmission Format"), TEXT("glb;GL Transmission Format (binary)")};
}

UInterchangeGLTFTranslator::UInterchangeGLTFTranslator(const FObjectInitializer& ObjectInitializer) : UInterchangeTranslatorBase(ObjectInitializer)
{
	Formats = {TEXT("gltf;GL Transmission Format"), TEXT("glb;GL Transmission Format (binary)")};
}

bool UInterchangeGLTFTranslator::CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const
{
	using namespace UE::Interchange::Private::Translators;
	if (StartsWith(Bytes, "glTF"))
	{
		// The binary container: magic, version 2, the whole length, then the JSON chunk.
		if (Bytes.Num() < 20) { OutReason = TEXT("the binary glTF header is cut short."); return false; }
		if (ReadUint32(Bytes, 4) != 2) { OutReason = FString::Printf(TEXT("it is binary glTF version %u; only glTF 2.0 is read."), ReadUint32(Bytes, 4)); return false; }
		// Only a shortfall is refused: a stated length of 121 in a file of 120 bytes fails, while
		// a length of 100 passes and leaves 20 extra bytes.
		if (ReadUint32(Bytes, 8) > static_cast<uint32>(Bytes.Num())) { OutReason = TEXT("the file is shorter than its header says (cut short)."); return false; }
		return true;
	}
	const int32 First = SkipSpace(Bytes);
	// The brace is tested before IsText, so the full scan runs only on a likely JSON file. The
	// scan starts at byte 0, and a byte order mark passes it as an ordinary three-byte character.
	if (First < Bytes.Num() && Bytes[First] == '{' && IsText(Bytes)) { return true; }
	OutReason = TEXT("it is neither glTF JSON nor binary glTF.");
	return false;
}

// FactoryCreateFile casts this back to ESceneFormat to choose how ReadScene reads the file.
uint8 UInterchangeGLTFTranslator::GetSceneFormat() const
{
	return static_cast<uint8>(UE::Interchange::Private::ESceneFormat::Gltf);
}

UInterchangeOBJTranslator::UInterchangeOBJTranslator()
{
	Formats = {TEXT("obj;OBJ File Format")};
}

UInterchangeOBJTranslator::UInterchangeOBJTranslator(const FObjectInitializer& ObjectInitializer) : UInterchangeTranslatorBase(ObjectInitializer)
{
	Formats = {TEXT("obj;OBJ File Format")};
}

bool UInterchangeOBJTranslator::CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const
{
	using namespace UE::Interchange::Private::Translators;
	// UTF-16 needs its own test because FE and FF are never valid lead bytes in UTF-8, so IsText
	// refuses such a file at once.
	if (IsText(Bytes) || IsUtf16Text(Bytes)) { return true; }
	OutReason = TEXT("it is not OBJ text.");
	return false;
}

uint8 UInterchangeOBJTranslator::GetSceneFormat() const
{
	return static_cast<uint8>(UE::Interchange::Private::ESceneFormat::Obj);
}

UInterchangeFbxTranslator::UInterchangeFbxTranslator()
{
	Formats = {TEXT("fbx;FBX File Format")};
}

UInterchangeFbxTranslator::UInterchangeFbxTranslator(const FObjectInitializer& ObjectInitializer) : UInterchangeTranslatorBase(ObjectInitializer)
{
	Formats = {TEXT("fbx;FBX File Format")};
}

bool UInterchangeFbxTranslator::CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const
{
	using namespace UE::Interchange::Private::Translators;
	if (StartsWith(Bytes, "Kaydara FBX Binary  ")) { return true; }
	// A text FBX names its header extension near the start.
	static constexpr int32 TextHead = 64 * 1024;
	// Copied with an explicit length, so zero bytes stay in the string and the search below can
	// find them. At most 65536 bytes are copied, however large the file.
	const std::string Head(reinterpret_cast<const char*>(Bytes.GetData()), FMath::Min(Bytes.Num(), TextHead));
	// A zero byte in the head rules out text, and the extension's name must lie wholly within the
	// head.
	if (Head.find('\0') == std::string::npos && Head.find("FBXHeaderExtension") != std::string::npos) { return true; }
	OutReason = TEXT("it is neither binary nor text FBX.");
	return false;
}

uint8 UInterchangeFbxTranslator::GetSceneFormat() const
{
	return static_cast<uint8>(UE::Interchange::Private::ESceneFormat::Fbx);
}
