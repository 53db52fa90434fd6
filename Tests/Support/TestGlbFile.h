// Reading GLB files in tests, independently of the writers under test: the header, the JSON
// document and the buffer, and the values behind an accessor. KeepForValidator leaves a copy of a
// file for the glTF validator that runs after the suites (Tests/GltfValidator).
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestDataPaths.h"

// Parse checks the header, decodes the JSON chunk and copies out the buffer, and reports trouble
// through Error rather than by failing the test. Floats and Indices then look up an accessor in
// the parsed document, follow it to its buffer view and let ViewBytes cut the bytes from Bin. They
// give an empty array when the index, component type or range does not fit, so a test should look
// at Error and at the sizes it gets. KeepForValidator uses no parsed state, only raw bytes and the
// running test's name.
struct FTestGlbFile
{
	// Version and DeclaredLength are copied from the header and compared with nothing here; a test
	// that cares about them asserts on them itself.
	uint32 Version = 0;
	uint32 DeclaredLength = 0;
	uint32 JsonChunkLength = 0;
	uint32 BinChunkLength = 0;
	bool bHasBin = false;
	TSharedPtr<FJsonObject> Json;
	TArray<uint8> Bin;
	/** Empty when the file read as a whole GLB. */
	FString Error;

	// Copies with memcpy because the offset need not be aligned for a uint32, and reads in the
	// machine's byte order, which suits GLB's little-endian words on a little-endian host. The
	// caller must have checked that Offset + 4 lies within Bytes.
	static uint32 Word(const TArray<uint8>& Bytes, int64 Offset)
	{
		uint32 Value = 0;
		std::memcpy(&Value, Bytes.GetData() + Offset, 4);
		return Value;
	}

	static FTestGlbFile Parse(const TArray<uint8>& Bytes)
	{
		FTestGlbFile File;
		// Twenty bytes are the 12-byte file header and the 8-byte head of the first chunk. The
		// size test stands first so that no Word reads past a short array. The constants are
		// "glTF" and "JSON" with the low byte first.
		if (Bytes.Num() < 20 || Word(Bytes, 0) != 0x46546C67 || Word(Bytes, 16) != 0x4E4F534A) { File.Error = TEXT("not a GLB"); return File; }
		File.Version = Word(Bytes, 4);
		File.DeclaredLength = Word(Bytes, 8);
		File.JsonChunkLength = Word(Bytes, 12);
		// Widened before the addition, so a length near the uint32 limit cannot wrap and pass the
		// check below. A JSON chunk of 100 bytes ends at 120.
		const int64 JsonEnd = 20 + (int64)File.JsonChunkLength;
		if (JsonEnd > Bytes.Num()) { File.Error = TEXT("JSON chunk past the end"); return File; }
		// The chunk has no terminating zero, so both the conversion and the string are given
		// explicit lengths.
		const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Bytes.GetData() + 20), (int32)File.JsonChunkLength);
		const FString Text(Converted.Length(), Converted.Get());
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), File.Json) || !File.Json.IsValid()) { File.Error = TEXT("JSON does not parse"); return File; }
		// The buffer is optional: with fewer than 8 bytes left there is no second chunk head, and
		// the file still reads without an Error.
		if (JsonEnd + 8 <= Bytes.Num())
		{
			File.BinChunkLength = Word(Bytes, JsonEnd);
			File.bHasBin = Word(Bytes, JsonEnd + 4) == 0x004E4942;
			if (JsonEnd + 8 + (int64)File.BinChunkLength > Bytes.Num()) { File.Error = TEXT("BIN chunk past the end"); return File; }
			File.Bin.Append(Bytes.GetData() + JsonEnd + 8, File.BinChunkLength);
		}
		return File;
	}

	// A missing field, a field that is not an array and an unparsed document all give an empty
	// array, so Element needs only its index check.
	TArray<TSharedPtr<FJsonValue>> Array(const TCHAR* Name) const
	{
		const TArray<TSharedPtr<FJsonValue>>* Found = nullptr;
		return Json.IsValid() && Json->TryGetArrayField(Name, Found) ? *Found : TArray<TSharedPtr<FJsonValue>>();
	}

	TSharedPtr<FJsonObject> Element(const TCHAR* ArrayName, int32 Index) const
	{
		const TArray<TSharedPtr<FJsonValue>> Values = Array(ArrayName);
		return Values.IsValidIndex(Index) ? Values[Index]->AsObject() : nullptr;
	}

	/** The bytes of a buffer view; empty when it does not fit the buffer. */
	TArray<uint8> ViewBytes(int32 View) const
	{
		const TSharedPtr<FJsonObject> Object = Element(TEXT("bufferViews"), View);
		if (!Object.IsValid()) { return {}; }
		const int64 Offset = (int64)Object->GetNumberField(TEXT("byteOffset"));
		const int64 Length = (int64)Object->GetNumberField(TEXT("byteLength"));
		// Checked in int64 before a pointer is formed, so a bad offset or length from the JSON
		// cannot read outside Bin.
		if (Offset < 0 || Length < 0 || Offset + Length > Bin.Num()) { return {}; }
		return TArray<uint8>(Bin.GetData() + Offset, (int32)Length);
	}

	/** Every component of a float accessor, in order. */
	TArray<float> Floats(int32 Accessor) const
	{
		const TSharedPtr<FJsonObject> Object = Element(TEXT("accessors"), Accessor);
		// 5126 is glTF's code for FLOAT. The whole view is returned and the accessor's own
		// byteOffset and count are not read, so this suits accessors that have a tightly packed
		// view to themselves.
		if (!Object.IsValid() || Object->GetNumberField(TEXT("componentType")) != 5126) { return {}; }
		const TArray<uint8> Bytes = ViewBytes((int32)Object->GetNumberField(TEXT("bufferView")));
		TArray<float> Values;
		// Whole values only: 14 bytes would give 3 floats, and 12 bytes are copied.
		Values.SetNumUninitialized(Bytes.Num() / 4);
		std::memcpy(Values.GetData(), Bytes.GetData(), Values.Num() * 4);
		return Values;
	}

	TArray<uint32> Indices(int32 Accessor) const
	{
		const TSharedPtr<FJsonObject> Object = Element(TEXT("accessors"), Accessor);
		// 5125 is glTF's UNSIGNED_INT; indices stored in a narrower type give an empty array. As
		// in Floats, the whole view is read.
		if (!Object.IsValid() || Object->GetNumberField(TEXT("componentType")) != 5125) { return {}; }
		const TArray<uint8> Bytes = ViewBytes((int32)Object->GetNumberField(TEXT("bufferView")));
		TArray<uint32> Values;
		Values.SetNumUninitialized(Bytes.Num() / 4);
		std::memcpy(Values.GetData(), Bytes.GetData(), Values.Num() * 4);
		return Values;
	}

	/** Leaves the file where the validator step finds it: $TESKU_GLB_DIR, else the build folder's
	 *  Tests/WrittenGlbs/<test binary>, wherever the binary was started from. */
	static void KeepForValidator(const TArray<uint8>& Bytes, const FString& Tag = FString())
	{
		// Worked out once per process, so a change to the environment variable after the first
		// call has no effect.
		static const std::filesystem::path Folder = []() {
			const char* Set = std::getenv("TESKU_GLB_DIR");
			if (Set && *Set) { return std::filesystem::path(Set); }
			std::error_code NoExe;
			const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", NoExe);
			const std::string Binary = NoExe ? std::string("Tests") : Exe.filename().string();
			return std::filesystem::path(TESKU_BUILD_DIR) / "Tests" / "WrittenGlbs" / Binary;
		}();
		std::error_code Ignored;
		std::filesystem::create_directories(Folder, Ignored);
		const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
		std::string Name = Test ? std::string(Test->test_suite_name()) + "." + Test->name() : std::string("glb");
		if (!Tag.IsEmpty()) { Name += "-" + Tag.ToUtf8(); }
		for (char& Character : Name)
		{
			// Parameterised tests have slashes in their names, which would otherwise be read as
			// folders: Suite/Case.Name/0 becomes Suite_Case.Name_0.
			if (!std::isalnum((unsigned char)Character) && Character != '.' && Character != '-' && Character != '_') { Character = '_'; }
		}
		// A second call from the same test with the same Tag overwrites the first file, so a test
		// that keeps several files needs a Tag for each.
		std::ofstream Out(Folder / (Name + ".glb"), std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}
};
