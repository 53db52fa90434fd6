// FFileHelper: whole files to and from memory. Text is read in any of UTF-8 (with or without BOM)
// and UTF-16 (with BOM); how it is written is chosen with EEncodingOptions.
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"

class IFileManager;

struct CORE_API FFileHelper
{
	enum class EHashOptions
	{
		None = 0,
		EnableVerify = 1 << 0,
		ErrorMissingHash = 1 << 1,
	};

	enum class EEncodingOptions
	{
		/** Plain bytes when every character is ASCII, else UTF-16LE with a BOM. */
		AutoDetect,
		/** One byte per character; characters above 0xFF become '?'. */
		ForceAnsi,
		/** UTF-16LE with a BOM. */
		ForceUnicode,
		/** UTF-8 with a BOM. */
		ForceUTF8,
		/** UTF-8 without a BOM: what state files use. */
		ForceUTF8WithoutBOM,
	};

	/** Reads the bytes of a file; false when it cannot be read. */
	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);
	/** Reads a text file (BOMs honoured, else UTF-8). */
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None, uint32 ReadFlags = 0);
	/** Reads a text file as its lines (any line break); empty lines are left out. */
	static bool LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename);
	/** Turns file bytes into text the way LoadFileToString does. */
	static void BufferToString(FString& Result, const uint8* Buffer, int32 Size);

	static bool SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);
	static bool SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect,
		IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);
	/** Each line followed by a line terminator. */
	static bool SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect,
		IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);

	/** The largest file the loaders read into memory. */
	static constexpr int64 MaxLoadSize = 2047LL * 1024 * 1024;
};

ENUM_CLASS_FLAGS(FFileHelper::EHashOptions);
