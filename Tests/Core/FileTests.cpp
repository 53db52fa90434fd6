/*
 * Exercises text and byte files, folder operations, wildcard searches, time stamps and binary
 * archives against real files. Each test works in its own FTempFolder, so paths do not clash
 * between tests. ReadRaw and WriteRaw go through the standard streams rather than the classes
 * under test, so a fault shared by the saving and loading code cannot cancel itself out. Within a
 * test the steps build on one another: a later check often depends on the file, content or
 * permission left by an earlier one.
 */
#include "CoreMinimal.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"
#include "Testing/ClockTesting.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Binary mode keeps line ends and byte order marks as they are on disk. A file that cannot be
	// opened reads as an empty string, not as an error.
	std::string ReadRaw(const FString& Path)
	{
		std::ifstream In(Path.ToUtf8(), std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	// Replaces any earlier content. The stream is flushed and closed on return, so the file can be
	// read at once. The parent folder must exist, since std::ofstream does not make one.
	void WriteRaw(const FString& Path, const std::string& Bytes)
	{
		std::ofstream Out(Path.ToUtf8(), std::ios::binary);
		Out.write(Bytes.data(), (std::streamsize)Bytes.size());
	}

	// Takes away the three write bits and leaves the read bits alone. This overload throws on
	// failure, which would fail the calling test.
	void MakeReadOnly(const FString& Path)
	{
		std::filesystem::permissions(Path.ToUtf8(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
			std::filesystem::perm_options::remove);
	}
}

TEST(FFileHelper, SavesEachEncodingAsTheEngineWritesIt)
{
	FTempFolder Folder;
	const FString Ascii = Folder / TEXT("ascii.txt");
	const FString Path = Folder / TEXT("text.txt");
	// The sample has a letter that fits one ANSI byte and an emoji outside the 16-bit range, which
	// takes two UTF-16 units or four UTF-8 bytes.
	const FString Text(TEXT("K\u00FCche \U0001F600"));

	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("plain"), *Ascii));
	EXPECT_EQ(ReadRaw(Ascii), "plain");

	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	// The literal is split after \xBC because a hex escape takes in as many hex digits as follow,
	// and the "c" of "che" is one.
	EXPECT_EQ(ReadRaw(Path), "K\xC3\xBC" "che \xF0\x9F\x98\x80");

	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8));
	EXPECT_EQ(ReadRaw(Path).substr(0, 3), "\xEF\xBB\xBF");

	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
	const std::string Utf16 = ReadRaw(Path);
	ASSERT_GE(Utf16.size(), 4u);
	// The default encoding turns to little-endian UTF-16 with a mark once the text is not plain
	// ASCII. The explicit length 4 keeps the zero byte that ends the first unit.
	EXPECT_EQ(Utf16.substr(0, 4), std::string("\xFF\xFEK\0", 4));
	// Two bytes of mark plus two per unit: the text has 8 units, six characters and a surrogate
	// pair, so the file is 18 bytes.
	EXPECT_EQ(Utf16.size(), 2 + 2 * (SIZE_T)Text.Len());

	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceAnsi));
	// Replacement goes by UTF-16 unit, so the one emoji leaves two question marks.
	EXPECT_EQ(ReadRaw(Path), "K\xFC" "che ??");
}

TEST(FFileHelper, LoadsEveryEncodingBack)
{
	FTempFolder Folder;
	const FString Path = Folder / TEXT("in.txt");
	const FString Text(TEXT("K\u00FCche \U0001F600"));
	// ForceAnsi is left out because it loses the emoji and could not give the same text back.
	const FFileHelper::EEncodingOptions Encodings[] = {FFileHelper::EEncodingOptions::AutoDetect, FFileHelper::EEncodingOptions::ForceUnicode,
		FFileHelper::EEncodingOptions::ForceUTF8, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM};
	for (const FFileHelper::EEncodingOptions Encoding : Encodings)
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, Encoding));
		FString Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path));
		EXPECT_EQ(Utf8(Loaded), Utf8(Text)) << (int)Encoding;
	}
	// Big-endian UTF-16 made by hand: the mark FE FF, then 00 41 and 00 42. No save option used
	// here writes this order.
	WriteRaw(Path, std::string("\xFE\xFF\0A\0B", 6));
	FString BigEndian;
	ASSERT_TRUE(FFileHelper::LoadFileToString(BigEndian, *Path));
	EXPECT_EQ(Utf8(BigEndian), "AB");

	WriteRaw(Path, "one\r\ntwo\n\nthree");
	TArray<FString> Lines;
	ASSERT_TRUE(FFileHelper::LoadFileToStringArray(Lines, *Path));
	// CRLF counts as one break and the blank line is dropped, so the text gives three lines, not
	// four.
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_EQ(Utf8(Lines[2]), "three");

	FString Missing = TEXT("kept");
	EXPECT_FALSE(FFileHelper::LoadFileToString(Missing, *(Folder / TEXT("missing.txt"))));
	TArray<uint8> NoBytes;
	EXPECT_FALSE(FFileHelper::LoadFileToArray(NoBytes, *(Folder / TEXT("missing.bin"))));
	// A folder is refused in the same way as a missing file.
	EXPECT_FALSE(FFileHelper::LoadFileToArray(NoBytes, *Folder.Path()));
}

TEST(FFileHelper, ArraysRoundTripAndFoldersAreMade)
{
	FTempFolder Folder;
	TArray<uint8> Data;
	// 251 divides no power of two, so a block of such a size that was lost, repeated or swapped
	// would shift the pattern and show up in the comparison.
	for (int32 Index = 0; Index < 200000; ++Index) { Data.Add((uint8)(Index % 251)); }
	const FString Path = Folder / TEXT("deep/er/blob.bin");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
	TArray<uint8> Loaded;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Loaded, *Path));
	EXPECT_EQ(Loaded, Data);
	// Saving an empty array succeeds and cuts the existing file down to zero bytes.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(), *Path));
	EXPECT_EQ(IFileManager::Get().FileSize(*Path), 0);
}

TEST(IFileManager, TreesMovesAndDeletes)
{
	FTempFolder Folder;
	IFileManager& Files = IFileManager::Get();
	const FString Tree = Folder / TEXT("a/b/c");
	// Neither "a" nor "a/b" exists yet, and without the tree flag the missing parents are not
	// made.
	EXPECT_FALSE(Files.MakeDirectory(*Tree, false));
	ASSERT_TRUE(Files.MakeDirectory(*Tree, true));
	EXPECT_TRUE(Files.DirectoryExists(*Tree));
	EXPECT_TRUE(Files.MakeDirectory(*Tree, false)) << "an existing folder counts as made";

	const FString Src = Tree / TEXT("src.txt");
	const FString Dest = Folder / TEXT("x/dest.txt");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("new"), *Src));
	EXPECT_EQ(Files.FileSize(*Src), 3);
	// Both a missing path and a folder give -1, which keeps 0 free to mean an empty file.
	EXPECT_EQ(Files.FileSize(*(Folder / TEXT("none"))), -1);
	EXPECT_EQ(Files.FileSize(*Tree), -1);

	// Move and Copy take the destination first. The folder "x" does not exist yet, so the move has
	// to make it.
	ASSERT_TRUE(Files.Move(*Dest, *Src));
	EXPECT_FALSE(Files.FileExists(*Src));
	EXPECT_TRUE(Files.FileExists(*Dest));

	// Replacing: refused without Replace, refused for a read-only target unless asked.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("newer"), *Src));
	EXPECT_FALSE(Files.Move(*Dest, *Src, false));
	MakeReadOnly(Dest);
	EXPECT_TRUE(Files.IsReadOnly(*Dest));
	EXPECT_FALSE(Files.Move(*Dest, *Src, true, false));
	// Both refused moves must have left the source in place, or there would be nothing for this
	// one to move.
	EXPECT_TRUE(Files.Move(*Dest, *Src, true, true, false, true));
	EXPECT_EQ(ReadRaw(Dest), "newer");

	// Deleting something absent counts as success unless the second argument requires it to exist.
	EXPECT_TRUE(Files.Delete(*(Folder / TEXT("none"))));
	EXPECT_FALSE(Files.Delete(*(Folder / TEXT("none")), true, false, true));
	// The forced move has put a new file here, so the write bits are cleared again before trying a
	// delete without and then with the read-only override.
	MakeReadOnly(Dest);
	EXPECT_FALSE(Files.Delete(*Dest, false, false, true));
	EXPECT_TRUE(Files.Delete(*Dest, false, true, true));
	EXPECT_FALSE(Files.FileExists(*Dest));

	EXPECT_EQ(Files.Copy(*(Folder / TEXT("copy.txt")), *(Folder / TEXT("none"))), (uint32)COPY_Fail);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("c"), *Src));
	EXPECT_EQ(Files.Copy(*(Folder / TEXT("y/copy.txt")), *Src), (uint32)COPY_OK);
	// The target was made by the line above, so refusing to replace it is what fails here.
	EXPECT_EQ(Files.Copy(*(Folder / TEXT("y/copy.txt")), *Src, false), (uint32)COPY_Fail);
	EXPECT_TRUE(Files.FileExists(*Src));

	EXPECT_FALSE(Files.DeleteDirectory(*(Folder / TEXT("a")), false, false)) << "not empty";
	EXPECT_TRUE(Files.DeleteDirectory(*(Folder / TEXT("a")), false, true));
	EXPECT_FALSE(Files.DirectoryExists(*(Folder / TEXT("a"))));
	EXPECT_TRUE(Files.DeleteDirectory(*(Folder / TEXT("a")), false, true));
	EXPECT_FALSE(Files.DeleteDirectory(*(Folder / TEXT("a")), true, true));
	// The tree flag is set, so a call that went ahead on the root or on an empty path would delete
	// far outside the temporary folder.
	EXPECT_FALSE(Files.DeleteDirectory(TEXT("/"), false, true));
	EXPECT_FALSE(Files.DeleteDirectory(TEXT(""), false, true));
}

TEST(IFileManager, FindsFilesByWildcard)
{
	FTempFolder Folder;
	IFileManager& Files = IFileManager::Get();
	for (const TCHAR* Name : {TEXT("p1/a1/model.usdz"), TEXT("p1/a1/other.USDC"), TEXT("p2/a1/x.usda"), TEXT("p2/readme.txt"), TEXT("top.txt")})
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *(Folder / Name)));
	}
	TArray<FString> Found;
	Files.FindFiles(Found, *(Folder / TEXT("*")), false, true);
	// Results are bare names, not paths. The two flags pick files and folders in that order, so
	// top.txt is left out here and is the sole result of the next search.
	EXPECT_EQ(Found, (TArray<FString>{TEXT("p1"), TEXT("p2")}));
	Found.Reset();
	Files.FindFiles(Found, *(Folder / TEXT("*.*")), true, false);
	EXPECT_EQ(Found, (TArray<FString>{TEXT("top.txt")}));
	Found.Reset();
	Files.FindFiles(Found, *(Folder / TEXT("p1/a1/*.usdc")), true, false);
	ASSERT_EQ(Found.Num(), 1) << "wildcards ignore case";
	EXPECT_EQ(Utf8(Found[0]), "other.USDC");
	Found.Reset();
	Files.FindFiles(Found, *(Folder / TEXT("p1/a1")), TEXT(".usdz"));
	EXPECT_EQ(Found, (TArray<FString>{TEXT("model.usdz")}));
	Found.Reset();
	Files.FindFiles(Found, *(Folder / TEXT("missing/*")), true, true);
	EXPECT_EQ(Found.Num(), 0);

	TArray<FString> Deep;
	Files.FindFilesRecursive(Deep, *Folder.Path(), TEXT("*.txt"), true, false);
	// The recursive search gives full paths, with a folder's own files ahead of those further
	// down.
	EXPECT_EQ(Deep, (TArray<FString>{Folder / TEXT("top.txt"), Folder / TEXT("p2/readme.txt")}));
	Files.FindFilesRecursive(Deep, *Folder.Path(), TEXT("a1"), false, true);
	// Deep still held two paths from the search before. Finding p1/a1 and p2/a1 gives 2 rather
	// than 4 because the list is emptied first.
	EXPECT_EQ(Deep.Num(), 2);

	int32 Visited = 0;
	EXPECT_TRUE(Files.IterateDirectoryRecursively(*Folder.Path(), [&Visited](const TCHAR*, bool) { ++Visited; return true; }));
	// Five files and the four folders p1, p1/a1, p2 and p2/a1; the starting folder itself is not
	// visited.
	EXPECT_EQ(Visited, 9);
	// A visitor that returns false stops the walk, and the walk then returns false, the same
	// result as for a missing folder.
	EXPECT_FALSE(Files.IterateDirectory(*Folder.Path(), [](const TCHAR*, bool) { return false; }));
	EXPECT_FALSE(Files.IterateDirectory(*(Folder / TEXT("missing")), [](const TCHAR*, bool) { return true; }));
}

TEST(IFileManager, TimeStampsReadersAndWriters)
{
	FTempFolder Folder;
	IFileManager& Files = IFileManager::Get();
	const FString Path = Folder / TEXT("stamp.txt");
	EXPECT_EQ(Files.GetTimeStamp(*Path), FDateTime::MinValue());
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Path));
	const FTimespan Age = FDateTime::UtcNow() - Files.GetTimeStamp(*Path);
	// The bound grows by the test offset of the wall clock, since UtcNow may differ from the file
	// system's time by that much.
	EXPECT_LT(FMath::Abs(Age.GetTotalSeconds()), 60.0 + UE::Testing::GetWallClockOffset());
	// Whole seconds, so the exact comparison does not hang on how finely the file system stores
	// times.
	const FDateTime When(2024, 5, 6, 7, 8, 9);
	ASSERT_TRUE(Files.SetTimeStamp(*Path, When));
	EXPECT_EQ(Files.GetTimeStamp(*Path), When);
	EXPECT_FALSE(Files.SetTimeStamp(*(Folder / TEXT("none")), When));

	EXPECT_EQ(Files.CreateFileReader(*(Folder / TEXT("none"))), nullptr);
	{
		TUniquePtr<FArchive> Writer(Files.CreateFileWriter(*(Folder / TEXT("w/probe.bin"))));
		ASSERT_TRUE(Writer);
		EXPECT_TRUE(Writer->IsSaving());
		EXPECT_TRUE(Writer->Close());
	}
	// Opening and closing a writer without writing still makes the file, and its folder "w" as
	// well.
	EXPECT_EQ(Files.FileSize(*(Folder / TEXT("w/probe.bin"))), 0);
	EXPECT_EQ(Files.CreateFileWriter(*Path, FILEWRITE_NoReplaceExisting), nullptr);
	MakeReadOnly(Path);
	EXPECT_EQ(Files.CreateFileWriter(*Path, FILEWRITE_Silent), nullptr);
	TUniquePtr<FArchive> Forced(Files.CreateFileWriter(*Path, FILEWRITE_EvenIfReadOnly));
	EXPECT_TRUE(Forced);
	// The forced writer has emptied the file, which held "x", and is let go before the same path
	// is opened again. The append that follows needs no read-only override and finds nothing to
	// append to, so the file ends as just "z".
	Forced.Reset();
	TUniquePtr<FArchive> Appender(Files.CreateFileWriter(*Path, FILEWRITE_Append));
	ASSERT_TRUE(Appender);
	uint8 Byte = 'z';
	Appender->Serialize(&Byte, 1);
	EXPECT_TRUE(Appender->Close());
	EXPECT_EQ(ReadRaw(Path), "z");
	EXPECT_EQ(Utf8(Files.ConvertToAbsolutePathForExternalAppForRead(*Path)), Utf8(Path));
}

TEST(FArchive, BasicTypesRoundTripThroughAFile)
{
	FTempFolder Folder;
	const FString Path = Folder / TEXT("data.bin");
	int32 I = -42;
	uint64 U = 0x0123456789ABCDEFull;
	double D = 3.25;
	bool B = true;
	FString Ansi = TEXT("plain");
	FString Wide = TEXT("K\u00FCche \U0001F600");
	FString Empty;
	FGuid Guid = FGuid::NewGuid();
	FDateTime Date(2025, 1, 31, 14, 5, 9, 123);
	TArray<int32> Numbers = {1, 2, 3};
	{
		TUniquePtr<FArchive> Writer(IFileManager::Get().CreateFileWriter(*Path));
		ASSERT_TRUE(Writer);
		*Writer << I << U << D << B << Ansi << Wide << Empty << Guid << Date << Numbers;
		ASSERT_TRUE(Writer->Close());
	}
	// "plain" is stored as ANSI: length 6 then the bytes and a terminator.
	const std::string Raw = ReadRaw(Path);
	// The offset is the int32, uint64 and double at 4, 8 and 8 bytes, plus 4 for the bool, which
	// is stored wider than one byte.
	EXPECT_EQ(Raw.substr(4 + 8 + 8 + 4, 10), std::string("\x06\0\0\0plain\0", 10));

	int32 I2 = 0;
	uint64 U2 = 0;
	double D2 = 0;
	bool B2 = false;
	// Empty2 starts with text so that loading an empty string is seen to clear it.
	FString Ansi2, Wide2, Empty2 = TEXT("x");
	FGuid Guid2;
	FDateTime Date2;
	TArray<int32> Numbers2;
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
	ASSERT_TRUE(Reader);
	EXPECT_TRUE(Reader->IsLoading());
	*Reader << I2 << U2 << D2 << B2 << Ansi2 << Wide2 << Empty2 << Guid2 << Date2 << Numbers2;
	EXPECT_FALSE(Reader->IsError());
	// Together with the absence of an error, this shows that the read used up exactly the bytes
	// written.
	EXPECT_TRUE(Reader->AtEnd());
	EXPECT_EQ(I2, I);
	EXPECT_EQ(U2, U);
	EXPECT_EQ(D2, D);
	EXPECT_EQ(B2, B);
	EXPECT_EQ(Utf8(Ansi2), "plain");
	EXPECT_EQ(Utf8(Wide2), Utf8(Wide));
	EXPECT_TRUE(Empty2.IsEmpty());
	EXPECT_EQ(Guid2, Guid);
	EXPECT_EQ(Date2, Date);
	EXPECT_EQ(Numbers2, Numbers);

	// Past the end: an error, and zeros rather than garbage.
	int32 Past = 7;
	*Reader << Past;
	EXPECT_TRUE(Reader->IsError());
	EXPECT_EQ(Past, 0);
	// The error stays with the archive, so Close reports it too.
	EXPECT_FALSE(Reader->Close());
}

TEST(FArchive, HostileLengthsAreErrorsNotAllocations)
{
	FTempFolder Folder;
	const FString Path = Folder / TEXT("bad.bin");
	// The first four bytes are the little-endian length 0x7FFFFFFF, about two billion, with three
	// bytes behind it. The reader has to compare the length with what is left before it reserves
	// memory.
	WriteRaw(Path, std::string("\xFF\xFF\xFF\x7F" "abc", 7));
	{
		TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
		FString Text = TEXT("old");
		*Reader << Text;
		EXPECT_TRUE(Reader->IsError());
		EXPECT_TRUE(Text.IsEmpty());
	}
	{
		// A new reader starts at the length again, without the error of the last one. As a count
		// of uint64 the same number would ask for about 16 GiB.
		TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
		TArray<uint64> Numbers;
		*Reader << Numbers;
		EXPECT_TRUE(Reader->IsError());
		EXPECT_EQ(Numbers.Num(), 0);
	}
	// This is the smallest int32, -2147483648. Its magnitude does not fit an int32, so code that
	// negates a negative length would overflow.
	WriteRaw(Path, std::string("\x00\x00\x00\x80", 4));
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
	FString Text;
	*Reader << Text;
	EXPECT_TRUE(Reader->IsError());
}
