// The texture jobs' Saved files: anything but a JSON object reads as an empty object, a write makes
// the folder and the exact bytes, and a write that cannot replace the file keeps the old one.
#include <filesystem>
#include <fstream>
#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TeskuTestHelpers.h"
#include "TextureFixture.h"
#include "Texture/TeskuSavedJson.h"

namespace
{
	using FSavedFilesTest = FTextureFixture;

	// Reads through the standard library and in binary mode, so line ends and encoding reach the
	// test exactly as they are on disk. A file that cannot be opened gives an empty string.
	std::string ReadBytes(const FString& Path)
	{
		std::ifstream In(Path.ToUtf8(), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
	}
}

TEST_F(FSavedFilesTest, AnythingButAnObjectReadsAsEmptyAndAMissingFileIsNotMade)
{
	const FString Path = TeskuTexture::SavedFilePath(TEXT("pbr_queue.json"));
	EXPECT_EQ(Utf8(Path), Utf8(FPaths::ConvertRelativePathToFull(Project.Path() / TEXT("Saved/Tesku/pbr_queue.json"))));
	EXPECT_TRUE(TeskuTexture::ReadSavedJson(TEXT("pbr_queue.json"))->Values.IsEmpty());
	EXPECT_FALSE(FPaths::FileExists(Path)) << "reading makes nothing";

	// Reading has created no folder, and an output stream would not create one either, so the
	// cases below need this.
	std::filesystem::create_directories(std::filesystem::path(FPaths::GetPath(Path).ToUtf8()));
	// The flag tells whether an object with fields must come back. Text after a complete object
	// spoils the whole file, a UTF-8 byte order mark does not, and an object whose only field is
	// an empty array still counts as having a field.
	const TPair<const char*, bool> Cases[] = {{"[1, 2]", false}, {"", false}, {"{\"a\": ", false}, {"{\"a\": 1} x", false}, {"\"text\"", false},
		{"\xEF\xBB\xBF{\"a\": 1}", true}, {"{\"queue\": []}", true}};
	for (const auto& Case : Cases)
	{
		// The stream is a temporary that closes at the end of this statement, so the bytes are on
		// disk before the read. Opening it also clears the previous case's text.
		std::ofstream(Path.ToUtf8(), std::ios::binary) << Case.Key;
		const TSharedPtr<FJsonObject> Read = TeskuTexture::ReadSavedJson(TEXT("pbr_queue.json"));
		// Damaged text must still give a valid object, so callers can look up fields without a
		// null check.
		ASSERT_TRUE(Read.IsValid()) << Case.Key;
		EXPECT_EQ(!Read->Values.IsEmpty(), Case.Value) << Case.Key;
	}
}

TEST_F(FSavedFilesTest, AWriteMakesTheFolderAndTheExactBytes)
{
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("name"), TEXT("caf\u00e9"));
	Object->SetNumberField(TEXT("count"), 2);
	Object->SetField(TEXT("empty"), TeskuTexture::JsonStringOrNull(FString()));
	Object->SetArrayField(TEXT("list"), TeskuTexture::JsonStringArray({TEXT("a"), TEXT("b")}));
	Object->SetArrayField(TEXT("none"), TeskuTexture::JsonStringArray({}));
	// Makes sure the folder is not there yet, so the write itself has to create it.
	ASSERT_FALSE(FPaths::DirectoryExists(Project.Path() / TEXT("Saved/Tesku")));
	ASSERT_TRUE(TeskuTexture::WriteSavedJson(TEXT("assemblies.json"), Object));
	// Fixes the whole format: fields in the order they were set, tabs, CRLF line ends, 2 without
	// decimals, the accented letter as two UTF-8 bytes, an empty string as null, an empty list as
	// [], and neither a byte order mark nor a final line end.
	EXPECT_EQ(ReadBytes(TeskuTexture::SavedFilePath(TEXT("assemblies.json"))),
		"{\r\n\t\"name\": \"caf\xC3\xA9\",\r\n\t\"count\": 2,\r\n\t\"empty\": null,\r\n\t\"list\": [\r\n\t\t\"a\",\r\n\t\t\"b\"\r\n\t],\r\n\t\"none\": []\r\n}");
	EXPECT_EQ(Utf8(TeskuTexture::ReadSavedJson(TEXT("assemblies.json"))->GetStringField(TEXT("name"))), "caf\xC3\xA9");
	EXPECT_TRUE(TeskuTexture::JsonStringOrNull(TEXT("x"))->AsString() == TEXT("x"));
}

TEST_F(FSavedFilesTest, AWriteThatCannotReplaceTheFileKeepsTheOldOneAndLeavesNoTemporary)
{
	const FString Path = TeskuTexture::SavedFilePath(TEXT("retexture_pending.json"));
	// A folder where the file should be: the move over it fails whoever runs the test.
	std::filesystem::create_directories(std::filesystem::path((Path / TEXT("inside")).ToUtf8()));
	// The file makes the folder non-empty, and its text shows afterwards that nothing inside was
	// removed or overwritten.
	std::ofstream((Path / TEXT("inside/old.txt")).ToUtf8()) << "old";
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("a"), TEXT("b"));
	EXPECT_FALSE(TeskuTexture::WriteSavedJson(TEXT("retexture_pending.json"), Object));
	EXPECT_EQ(ReadBytes(Path / TEXT("inside/old.txt")), "old");
	int32 Entries = 0;
	// Counts only direct entries of the Saved folder. The blocking folder is the one expected;
	// "inside" lies a level deeper and is not counted, while a leftover temporary would make it
	// two.
	for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(FPaths::GetPath(Path).ToUtf8()))) { ++Entries; }
	EXPECT_EQ(Entries, 1) << "no temporary is left beside it";
}
