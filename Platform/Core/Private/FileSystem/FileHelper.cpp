/*
 * Loads and saves whole files as bytes, strings or lines through the archives of an IFileManager.
 * Loading reads the bytes first and then picks a decoding from the byte order mark. Saving encodes
 * the text into a byte string and passes it to one shared writer. The result of a save is that of
 * the archive's Close, since buffered bytes may fail only then.
 */
#include "Misc/FileHelper.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

namespace
{
	IFileManager& Manager(IFileManager* FileManager) { return FileManager ? *FileManager : IFileManager::Get(); }

	bool WriteBytes(const void* Data, int64 Size, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
	{
		TUniquePtr<FArchive> Writer(Manager(FileManager).CreateFileWriter(Filename, WriteFlags));
		if (!Writer) { return false; }
		// Empty data skips the write, yet the file has already been created or truncated by the
		// open.
		if (Size > 0) { Writer->Serialize(const_cast<void*>(Data), Size); }
		return Writer->Close();
	}
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(Filename, Flags));
	if (!Reader) { return false; }
	const int64 Size = Reader->TotalSize();
	// The bound is checked before the size is narrowed to int32. Up to here Result is untouched; a
	// failed read further down empties it.
	if (Size < 0 || Size > MaxLoadSize) { return false; }
	Result.Reset();
	Result.SetNumUninitialized((int32)Size);
	Reader->Serialize(Result.GetData(), Size);
	const bool bOk = Reader->Close();
	if (!bOk) { Result.Reset(); }
	return bOk;
}

void FFileHelper::BufferToString(FString& Result, const uint8* Buffer, int32 Size)
{
	std::u16string& Text = Result.GetStdString();
	Text.clear();
	// UTF-16 needs its mark and an even size; anything else is decoded as UTF-8. The bytes FF FE
	// 41 00 give the single unit 0x0041.
	if (Size >= 2 && !(Size & 1) && Buffer[0] == 0xFF && Buffer[1] == 0xFE)
	{
		Text.reserve((SIZE_T)(Size / 2));
		for (int32 Index = 2; Index + 1 < Size; Index += 2) { Text.push_back((char16_t)(Buffer[Index] | (Buffer[Index + 1] << 8))); }
	}
	else if (Size >= 2 && !(Size & 1) && Buffer[0] == 0xFE && Buffer[1] == 0xFF)
	{
		Text.reserve((SIZE_T)(Size / 2));
		for (int32 Index = 2; Index + 1 < Size; Index += 2) { Text.push_back((char16_t)((Buffer[Index] << 8) | Buffer[Index + 1])); }
	}
	else
	{
		int32 Start = 0;
		if (Size >= 3 && Buffer[0] == 0xEF && Buffer[1] == 0xBB && Buffer[2] == 0xBF) { Start = 3; }
		Text = UE::Core::Private::Utf8ToUtf16((const ANSICHAR*)Buffer + Start, Size - Start);
	}
	// Text ends at the first terminator, as C strings do.
	const SIZE_T Nul = Text.find(u'\0');
	if (Nul != std::u16string::npos) { Text.resize(Nul); }
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags, uint32 ReadFlags)
{
	TArray<uint8> Bytes;
	if (!LoadFileToArray(Bytes, Filename, ReadFlags)) { return false; }
	BufferToString(Result, Bytes.GetData(), Bytes.Num());
	return true;
}

bool FFileHelper::LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename)
{
	FString Text;
	// Cleared before loading, so a failed load leaves no old lines behind.
	Result.Reset();
	if (!LoadFileToString(Text, Filename)) { return false; }
	Text.ParseIntoArrayLines(Result, true);
	return true;
}

bool FFileHelper::SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	return WriteBytes(Array.GetData(), Array.Num(), Filename, FileManager, WriteFlags);
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	const std::u16string& Text = String.GetStdString();
	if (EncodingOptions == EEncodingOptions::AutoDetect)
	{
		// One character above 0x7F turns the whole file into UTF-16: "café" takes 2 bytes of mark
		// plus 4 times 2, so 10 bytes, while "cafe" takes 4.
		bool bAscii = true;
		for (const char16_t Char : Text) { if (Char > 0x7F) { bAscii = false; break; } }
		EncodingOptions = bAscii ? EEncodingOptions::ForceAnsi : EEncodingOptions::ForceUnicode;
	}

	std::string Bytes;
	switch (EncodingOptions)
	{
	case EEncodingOptions::ForceAnsi:
		Bytes.reserve(Text.size());
		// Units up to 0xFF keep their value as one byte; a surrogate pair becomes two question
		// marks.
		for (const char16_t Char : Text) { Bytes.push_back(Char > 0xFF ? '?' : (char)(uint8)Char); }
		break;
	case EEncodingOptions::ForceUnicode:
		Bytes.reserve(Text.size() * 2 + 2);
		Bytes.push_back((char)0xFF);
		Bytes.push_back((char)0xFE);
		// Low byte first, to agree with the FF FE mark: 0x20AC is written as AC 20.
		for (const char16_t Char : Text) { Bytes.push_back((char)(Char & 0xFF)); Bytes.push_back((char)(Char >> 8)); }
		break;
	case EEncodingOptions::ForceUTF8:
		Bytes = "\xEF\xBB\xBF" + UE::Core::Private::Utf16ToUtf8(Text.data(), (int32)Text.size());
		break;
	case EEncodingOptions::ForceUTF8WithoutBOM:
	default:
		Bytes = UE::Core::Private::Utf16ToUtf8(Text.data(), (int32)Text.size());
		break;
	}
	return WriteBytes(Bytes.data(), (int64)Bytes.size(), Filename, FileManager, WriteFlags);
}

bool FFileHelper::SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	FString Joined;
	for (const FString& Line : Lines)
	{
		Joined += Line;
		// The last line gets a terminator too, and an empty array gives empty text.
		Joined += LINE_TERMINATOR;
	}
	return SaveStringToFile(Joined, Filename, EncodingOptions, FileManager, WriteFlags);
}
