/*
 * Tests protection of data with a per-user master key, and the file permissions around that key.
 * The fixture points XDG_CONFIG_HOME at a new folder, which is where the key file is expected, so
 * a test starts without a key and the first Protect makes one. The tests then open blobs with
 * right and wrong entropy, damage them, remove the key and read file modes. The variable belongs
 * to the whole process, so these tests must not run side by side in threads.
 */
#include "CoreMinimal.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "Misc/Guid.h"
#include "PlatformDataProtection.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The closing zero is not copied, so an empty text gives an empty array.
	TArray<uint8> Bytes(const char* Text)
	{
		TArray<uint8> Out;
		for (const char* Each = Text; *Each; ++Each) { Out.Add((uint8)*Each); }
		return Out;
	}

	// Keeps just the permission bits, without the file type. A path that cannot be read gives 0,
	// which fails a comparison with 0600 or 0700.
	mode_t ModeOf(const std::filesystem::path& Path)
	{
		struct stat Info;
		return stat(Path.c_str(), &Info) == 0 ? (Info.st_mode & 0777) : 0;
	}
}

/** Each test has its own user settings folder, so its own master key. */
class FDataProtection : public testing::Test
{
protected:
	void SetUp() override
	{
		const char* Base = std::getenv("TESKU_TEST_HOME");
		Root = std::filesystem::path(Base ? Base : "/tmp") / ("d-" + FGuid::NewGuid().ToString().ToUtf8());
		std::filesystem::create_directories(Root);
		const char* Previous = std::getenv("XDG_CONFIG_HOME");
		// An unset variable is remembered as an empty string, and TearDown sets that.
		PreviousConfigHome = Previous ? Previous : "";
		setenv("XDG_CONFIG_HOME", Root.c_str(), 1);
	}
	void TearDown() override
	{
		setenv("XDG_CONFIG_HOME", PreviousConfigHome.c_str(), 1);
		std::error_code Ignored;
		std::filesystem::remove_all(Root, Ignored);
	}
	// Spelled out here on purpose, and not asked of the code under test;
	// TheMasterKeyIsPrivateToTheUser compares it with MasterKeyPath().
	std::filesystem::path KeyFile() const { return Root / "Unreal Engine" / "DataProtection" / "MasterKey.bin"; }

	std::filesystem::path Root;
	std::string PreviousConfigHome;
};

TEST_F(FDataProtection, ProtectedDataOpensOnlyWithTheSameEntropy)
{
	const TArray<uint8> Secret = Bytes("the secret");
	TArray<uint8> Blob;
	ASSERT_TRUE(FPlatformDataProtection::Protect(Secret, Bytes("entropy"), Blob));
	EXPECT_GT(Blob.Num(), Secret.Num());
	// The length is passed because the blob is binary and may hold zero bytes, which would end a
	// plain C string early.
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Blob.GetData()), (size_t)Blob.Num()).find("the secret"), std::string::npos);

	TArray<uint8> Opened;
	ASSERT_TRUE(FPlatformDataProtection::Unprotect(Blob, Bytes("entropy"), Opened));
	// Compared before the failing calls below, which are handed the same output array.
	EXPECT_EQ(Opened, Secret);
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Blob, Bytes("other"), Opened));
	// Leaving the entropy out is not a wildcard: a blob made with entropy stays closed.
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Blob, Opened));

	// Two protections of the same data differ (a new nonce each time), and both open.
	TArray<uint8> Again;
	ASSERT_TRUE(FPlatformDataProtection::Protect(Secret, Bytes("entropy"), Again));
	EXPECT_NE(Again, Blob);

	TArray<uint8> Empty;
	ASSERT_TRUE(FPlatformDataProtection::Protect(TArray<uint8>(), Empty));
	// Empty data is a valid input: opening succeeds with no bytes, which is different from
	// failing.
	ASSERT_TRUE(FPlatformDataProtection::Unprotect(Empty, Opened));
	EXPECT_EQ(Opened.Num(), 0);
}

TEST_F(FDataProtection, DamagedOrForeignBlobsDoNotOpen)
{
	TArray<uint8> Blob;
	ASSERT_TRUE(FPlatformDataProtection::Protect(Bytes("payload"), Blob));
	TArray<uint8> Opened;

	TArray<uint8> Flipped = Blob;
	// Flips a single bit of the last byte, the smallest damage there can be.
	Flipped.Last() ^= 1;
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Flipped, Opened));
	TArray<uint8> Short = Blob;
	Short.SetNum(10);
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Short, Opened));
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Bytes("not a blob at all, just some text here"), Opened));

	// Another master key (another user, or the key file lost) opens nothing made before.
	std::filesystem::remove(KeyFile());
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Blob, Opened));
	EXPECT_FALSE(std::filesystem::exists(KeyFile())) << "opening never makes a key";
	TArray<uint8> Other;
	// This Protect makes a new key. The old blob was refused above with no key at all, and is now
	// refused with a key that is present but different.
	ASSERT_TRUE(FPlatformDataProtection::Protect(Bytes("payload"), Other));
	EXPECT_FALSE(FPlatformDataProtection::Unprotect(Blob, Opened));
	EXPECT_TRUE(FPlatformDataProtection::Unprotect(Other, Opened));
}

TEST_F(FDataProtection, TheMasterKeyIsPrivateToTheUser)
{
	TArray<uint8> Blob;
	// The key file comes into being on first use, so something has to be protected before its size
	// and modes can be read.
	ASSERT_TRUE(FPlatformDataProtection::Protect(Bytes("x"), Blob));
	EXPECT_EQ(Utf8(FPlatformDataProtection::MasterKeyPath()), KeyFile().string());
	EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
	EXPECT_EQ(ModeOf(KeyFile()), 0600u);
	EXPECT_EQ(ModeOf(KeyFile().parent_path()), 0700u);
	for (const auto& Entry : std::filesystem::directory_iterator(KeyFile().parent_path()))
	{
		EXPECT_EQ(Entry.path().filename().string(), "MasterKey.bin") << "no temporary is left";
	}

	// A key file that others could read is tightened when it is next used.
	chmod(KeyFile().c_str(), 0644);
	TArray<uint8> Opened;
	EXPECT_TRUE(FPlatformDataProtection::Unprotect(Blob, Opened));
	EXPECT_EQ(ModeOf(KeyFile()), 0600u);
}

TEST_F(FDataProtection, FilesAndFoldersAreRestrictedToTheirOwner)
{
	const std::filesystem::path Folder = Root / "private";
	std::filesystem::create_directories(Folder);
	const std::filesystem::path File = Folder / "file.txt";
	{ std::FILE* Handle = std::fopen(File.c_str(), "w"); std::fclose(Handle); }
	// chmod is not subject to the umask, so both start wide open whatever the environment, and the
	// modes below must come from the call under test.
	chmod(File.c_str(), 0666);
	chmod(Folder.c_str(), 0777);
	EXPECT_TRUE(FPlatformDataProtection::RestrictToCurrentUser(FString(File.string())));
	EXPECT_TRUE(FPlatformDataProtection::RestrictToCurrentUser(FString(Folder.string())));
	EXPECT_EQ(ModeOf(File), 0600u);
	// A folder keeps its execute bit for the owner, since without it nothing inside could be
	// reached.
	EXPECT_EQ(ModeOf(Folder), 0700u);
	EXPECT_FALSE(FPlatformDataProtection::RestrictToCurrentUser(FString((Root / "missing").string())));
}
