/*
 * Checks how one API key is kept in a credentials file under the user's config folder. Set trims
 * the key, protects it and replaces the file, or removes the file when the key is blank; Get reads
 * the file afresh and answers an empty key when it cannot use it; Clear deletes it. Get can also
 * write, since it converts a file in the older scrambled form. Tests reach states that Set does
 * not produce by writing the file directly, and capture the log to check both the warnings and
 * that no key text appears in them.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/Base64.h"
#include "PlatformDataProtection.h"
#include "Settings/TeskuTestEnvironment.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"

namespace
{
	const char* const UnreadableWarning = "Ignoring unreadable credentials file ";
	const char* const DecryptWarning = "The stored Tesku API key cannot be decrypted on this machine or account; set it again.";

	/** The old scrambled form: each UTF-8 byte of the key exclusive-or'd with the repeating 15-byte constant. */
	std::string LegacyFile(const std::string& Key)
	{
		const std::string Constant = "tesku-unreal-v1";
		TArray<uint8> Bytes;
		// The constant repeats, so byte 15 of a key meets its first character again. Exclusive-or
		// undoes itself, so a reader gets the key back by the same step, provided it uses this
		// same constant.
		for (size_t Index = 0; Index < Key.size(); ++Index) { Bytes.Add((uint8)(Key[Index] ^ Constant[Index % Constant.size()])); }
		return "{\n\t\"version\": 1,\n\t\"api_key_obfuscated\": \"" + Utf8(FBase64::Encode(Bytes)) + "\"\n}";
	}
}

using FTeskuSecretStoreTest = FTeskuTest;

TEST_F(FTeskuSecretStoreTest, AKeyIsStoredTrimmedProtectedAndPrivate)
{
	EXPECT_EQ(Utf8(FTeskuSecretStore::FilePath()), CredentialsFile().string());
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	// The capture starts before Set, so the check further down covers what both Set and Get log.
	FLogCapture Log;
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("  tk_live_abcdefghijklmnop\n")));
	EXPECT_TRUE(FTeskuSecretStore::IsSet());
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_live_abcdefghijklmnop");

	const std::string Text = ReadText(CredentialsFile());
	EXPECT_NE(Text.find("\"version\""), std::string::npos);
	EXPECT_NE(Text.find("\"api_key_dpapi\""), std::string::npos);
	EXPECT_EQ(Text.find("api_key_obfuscated"), std::string::npos);
	EXPECT_EQ(Text.find("tk_live"), std::string::npos);
	EXPECT_NE(Text.find("\n\t\""), std::string::npos) << "written by the engine's tab-indented writer";
	// Read and write for the owner alone; the folder needs the execute bit too, so that its owner
	// can enter it.
	EXPECT_EQ(ModeOf(CredentialsFile()), 0600u);
	EXPECT_EQ(ModeOf(CredentialsFile().parent_path()), 0700u);
	EXPECT_TRUE(Temporaries(CredentialsFile().parent_path()).empty());
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(TEXT("tk_live"))); }

	// Stored again: replaced whole, still private.
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_live_second_key_0001")));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_live_second_key_0001");
	EXPECT_EQ(ModeOf(CredentialsFile()), 0600u);
	EXPECT_TRUE(Temporaries(CredentialsFile().parent_path()).empty());
}

TEST_F(FTeskuSecretStoreTest, KeysOutsideAsciiComeBackUnchanged)
{
	// The last character lies outside the Basic Multilingual Plane and takes two units where TCHAR
	// has 16 bits, so a conversion made unit by unit would break it.
	const FString Key = TEXT("schlüssel-ключ-鍵-🔑");
	ASSERT_TRUE(FTeskuSecretStore::Set(Key));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Utf8(Key));
}

TEST_F(FTeskuSecretStoreTest, ClearingAndBlankKeysLeaveNothingStored)
{
	EXPECT_TRUE(FTeskuSecretStore::Clear()) << "nothing to clear is no failure";
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_to_be_cleared_123")));
	EXPECT_TRUE(FTeskuSecretStore::Clear());
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	EXPECT_TRUE(Utf8(FTeskuSecretStore::Get()).empty());
	EXPECT_FALSE(std::filesystem::exists(CredentialsFile()));
	EXPECT_TRUE(FTeskuSecretStore::Clear());

	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_to_be_blanked_123")));
	// Storing a blank key acts as Clear: it succeeds and removes the key stored just before. The
	// second blank key is whitespace, which trimming reduces to nothing, and it succeeds with no
	// file there.
	EXPECT_TRUE(FTeskuSecretStore::Set(TEXT("")));
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	EXPECT_TRUE(FTeskuSecretStore::Set(TEXT(" \t\r\n")));
	EXPECT_FALSE(std::filesystem::exists(CredentialsFile()));
}

TEST_F(FTeskuSecretStoreTest, AKeyProtectedUnderAnotherMasterKeyIsNotReadable)
{
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_made_by_another_account")));
	const std::string Foreign = ReadText(CredentialsFile());
	// Another user's (or a lost) master key: this one is new, the old file cannot be opened.
	std::filesystem::remove(Utf8(FPlatformDataProtection::MasterKeyPath()));
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_this_account_key_01")));
	// The old file goes back over the one just written, so the protected bytes and the master key
	// no longer belong together.
	WriteText(CredentialsFile(), Foreign);

	FLogCapture Log;
	EXPECT_TRUE(Utf8(FTeskuSecretStore::Get()).empty());
	EXPECT_TRUE(Log.Contains(DecryptWarning));
	// One Get gives one warning, not a second one for the same cause.
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1);

	// Storing the key again replaces the file.
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_set_again_key_00001")));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_set_again_key_00001");
}

// The table separates three outcomes. Text that is not a JSON object, or is too large, is called
// unreadable. A protected value that is a string but cannot be opened gives the decrypt warning. A
// missing field, one of the wrong type, or a scrambled value that is not Base64 counts as no key
// and logs no warning. The last entry is valid JSON after 70,000 blanks, so its size is what gets
// it refused.
TEST_F(FTeskuSecretStoreTest, FilesThatAreNoKeyFileAnswerAnEmptyKey)
{
	const struct
	{
		std::string Text;
		const char* Warning;
	} Cases[] = {
		{"not json at all", UnreadableWarning},
		{"[1, 2]", UnreadableWarning},
		{"{\"version\": 1, \"api_key_dpapi\": \"@@not base64@@\"}", DecryptWarning},
		{"{\"version\": 1, \"api_key_dpapi\": \"" + Utf8(FBase64::Encode(TArray<uint8>({1, 2, 3, 4, 5}))) + "\"}", DecryptWarning},
		{"{\"version\": 1, \"api_key_obfuscated\": \"@@not base64@@\"}", nullptr},
		{"{\"version\": 1}", nullptr},
		{"{\"version\": 1, \"api_key_dpapi\": 5}", nullptr},
		{std::string(70000, ' ') + "{}", UnreadableWarning},
	};
	for (const auto& Case : Cases)
	{
		WriteText(CredentialsFile(), Case.Text);
		// A new capture for each case keeps the count to the warnings of a single Get.
		FLogCapture Log;
		EXPECT_TRUE(Utf8(FTeskuSecretStore::Get()).empty()) << Case.Text.substr(0, 60);
		EXPECT_EQ(Log.Count(ELogVerbosity::Warning), Case.Warning ? 1 : 0) << Case.Text.substr(0, 60);
		if (Case.Warning) { EXPECT_TRUE(Log.Contains(Case.Warning)) << Case.Text.substr(0, 60); }
	}

	// Set afterwards overwrites whatever was there.
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_after_garbage_0001")));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_after_garbage_0001");
}

TEST_F(FTeskuSecretStoreTest, ALegacyScrambledKeyIsReadOnceAndMovedToTheProtectedForm)
{
	WriteText(CredentialsFile(), LegacyFile("  tk_legacy_key_0123456789 "));
	FLogCapture Log;
	// The scrambled key had blanks around it, so trimming applies to old files too. This call also
	// rewrites the file, which the checks below read back.
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_legacy_key_0123456789");
	const std::string Text = ReadText(CredentialsFile());
	EXPECT_EQ(Text.find("api_key_obfuscated"), std::string::npos);
	EXPECT_NE(Text.find("api_key_dpapi"), std::string::npos);
	EXPECT_EQ(ModeOf(CredentialsFile()), 0600u);
	EXPECT_TRUE(Log.Contains(TEXT("Moved the stored Tesku API key to the protected form.")));
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(TEXT("tk_legacy"))); }
	// The second read goes through the protected form, which shows that the conversion kept the
	// key intact.
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_legacy_key_0123456789");

	// A file holding both forms reads only the protected one.
	ASSERT_TRUE(FTeskuSecretStore::Set(TEXT("tk_protected_wins_0001")));
	std::string Both = ReadText(CredentialsFile());
	// Inserted before the last closing brace, with a leading comma to join it to the field before,
	// so the file stays valid JSON.
	Both.insert(Both.rfind('}'), ",\"api_key_obfuscated\": \"AAAA\"");
	WriteText(CredentialsFile(), Both);
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_protected_wins_0001");
}

TEST_F(FTeskuSecretStoreTest, AFolderThatCannotBeMadeIsReported)
{
	// A plain file named Tesku blocks the creation of Tesku/Unreal. Set must then return false and
	// log one error that names the folder.
	WriteText(Config("Tesku"), "a file where the folder goes");
	FLogCapture Log;
	EXPECT_FALSE(FTeskuSecretStore::Set(TEXT("tk_nowhere_to_go_00001")));
	EXPECT_TRUE(Log.Contains(TEXT("Cannot create ") + FString(Config("Tesku/Unreal").string())));
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 1);
}
