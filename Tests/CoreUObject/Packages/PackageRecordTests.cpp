// One record with every stored type through save, unload and load (here and in a fresh
// process), and the rules for entries that do not fit.
#include <cstdlib>
#include "Support/ChildProcess.h"
#include "Dom/JsonObject.h"
#include "Misc/PackageName.h"
#include "Support/PackageTestTypes.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "Testing/PackageTesting.h"
#include "UObject/PackageSummary.h"
#include "UObject/PropertyRecord.h"

namespace
{
	// Gives the whole record as one JSON text, so a single string comparison covers the stored
	// members, and a text from one process can be compared with one from another.
	FString RecordText(const UTestRecord* Record)
	{
		FString Text;
		FJsonSerializer::Serialize(UE::CoreUObject::WriteObjectRecord(Record), TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

}

using FPackageRecord = FPackageTest;

// The record is turned to text before saving and compared with the text after loading, once in
// this process and once in a child process. Members that are not stored would not show up in that
// comparison, so they are checked on their own.
TEST_F(FPackageRecord, EveryStoredTypeSurvivesSaveUnloadAndLoad)
{
	// The referenced thing is an asset of its own package, which the record's package depends on.
	UTestThing* OtherThing = NewObject<UTestThing>(CreatePackage(TEXT("/Game/Records/OtherThing")), FName(TEXT("OtherThing")), RF_Public | RF_Standalone);
	UTestRecord* Record = NewRecord(TEXT("/Game/Records/R"));
	FillEveryMember(Record, OtherThing);
	const FString Before = RecordText(Record);
	// OtherThing needs a file as well: after the unload the record's reference can only be
	// followed by loading that package.
	ASSERT_TRUE(Save(OtherThing));
	ASSERT_TRUE(Save(Record));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Records/R.uasset")));

	UE::Testing::UnloadPackages();
	// Shows that the unload really emptied memory, so that the load below has to read the file.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Records/R")), nullptr);

	const UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Records/R.R"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Utf8(RecordText(Loaded)), Utf8(Before));
	EXPECT_FALSE(Loaded->GetPackage()->IsDirty());
	EXPECT_TRUE(Loaded->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional | RF_WasLoaded));
	ASSERT_NE(Loaded->Other, nullptr);
	EXPECT_EQ(Utf8(Loaded->Other->GetPathName()), "/Game/Records/OtherThing.OtherThing");
	EXPECT_EQ(Loaded->Inner->GetOuter(), Loaded);
	EXPECT_EQ(Utf8(Loaded->Inner->GetPathName()), "/Game/Records/R.R:InnerThing");
	EXPECT_EQ(Loaded->NotStored, TEXT("default"));
	EXPECT_EQ(Loaded->Unlisted, 0);
	EXPECT_EQ(Loaded->Location, FVector(1.5, -2.25, 1e10));
	// The tolerance is 0, so the numbers have to come back exactly and not just nearly.
	EXPECT_TRUE(Loaded->Transform.Equals(FTransform(FRotator(0.0, 90.0, 0.0), FVector(100.0, 0.0, -5.0), FVector(2.0, 2.0, 0.5)), 0.0));
	EXPECT_EQ(Loaded->Color, FColor(10, 20, 30, 255));
	EXPECT_EQ(Loaded->LegacyKind, TestKind_Stone);
	EXPECT_EQ(sizeof(Loaded->LegacyKind), 1u);
	// One third has no finite binary or decimal form, so it returns as the same double only if
	// enough digits were written, up to 17.
	EXPECT_EQ(Loaded->Path3D[1].X, 1.0 / 3.0);

	// And in a process that never had the objects.
	const std::filesystem::path Expected = Root / "expected.json";
	WriteText(Expected, Utf8(Before));
	// The child runs the test below by name and gets its inputs as variables. Both spellings have
	// to match that test: without the variables it skips itself, and a skipped test does not make
	// the run fail.
	const int Result = RunThisTestBinary("FPackageRecord.FreshProcessReadsTheRecord",
		{"TESKU_RECORD_PROJECT=" + (Root / "project").string(), "TESKU_RECORD_EXPECTED=" + Expected.string()});
	EXPECT_EQ(Result, 0);
}

TEST_F(FPackageRecord, FreshProcessReadsTheRecord)
{
	const char* Project = std::getenv("TESKU_RECORD_PROJECT");
	const char* Expected = std::getenv("TESKU_RECORD_EXPECTED");
	if (!Project || !Expected) { GTEST_SKIP() << "run by EveryStoredTypeSurvivesSaveUnloadAndLoad"; }
	// Points the child at the project folder of the parent test, where the saved packages lie.
	UE::Testing::SetProjectDir(FString(Project));
	const UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Records/R.R"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Utf8(RecordText(Loaded)), ReadText(Expected));
	ASSERT_NE(Loaded->Inner.Get(), nullptr);
	EXPECT_EQ(Loaded->Inner->Value, 99);
	// Two references to one object must lead to one object again, not to equal copies.
	EXPECT_EQ(Loaded->Things[0].Get(), Loaded->Inner.Get());
	ASSERT_NE(Loaded->Other, nullptr);
	EXPECT_EQ(Loaded->SoftThing.Get(), Loaded->Other);
	// This is 2^64 - 6, beyond the range of int64 and beyond 2^53, up to which a double holds
	// every integer, so passing it through either would change it.
	EXPECT_EQ(Loaded->UInt64, 18446744073709551610ull);
	EXPECT_EQ(Loaded->Double, 1.0 / 3.0);
	EXPECT_EQ(Loaded->NotStored, TEXT("default"));
	UE::Testing::UnloadPackages();
}

namespace
{
	struct FEntryCase
	{
		const char* What;
		/** The "properties" of the record's object in the document. */
		const char* Properties;
		std::function<void(const UTestRecord&)> Check;
		/** A warning that must be logged, or empty. */
		const char* Warning = "";
	};
}

TEST_F(FPackageRecord, EntriesLoadByNameAndTypeAndTheRestKeepTheirDefaults)
{
	// The checks rely on the class defaults, 7 for Int32, start for Str and Square for Shape, to
	// show that a refused entry changed nothing. Good entries beside bad ones show that the rest
	// is still read. Of the four map pairs, ["b"] lacks a value and ["c", "x"] has a text where a
	// number belongs, so a and d remain.
	const FEntryCase Cases[] = {
		{"an unknown entry is skipped", R"({"Nope": {"type": "int32", "value": 5}, "Int16": {"type": "int16", "value": 12}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Int16, 12); EXPECT_EQ(R.Int32, 7); }},
		{"another type keeps the default", R"({"Int32": {"type": "float", "value": 1.5}, "Str": {"type": "FName", "value": "x"}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Int32, 7); EXPECT_EQ(R.Str, TEXT("start")); }},
		{"a value that does not fit keeps the default", R"({"Int32": {"type": "int32", "value": "seven"}, "Int8": {"type": "int8", "value": 300}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Int32, 7); EXPECT_EQ(R.Int8, 0); }},
		{"an unknown enumerator keeps the default", R"({"Shape": {"type": "ETestShape", "value": "Hexagon"}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Shape, ETestShape::Square); }},
		{"an entry that is no typed value is skipped", R"({"Str": 5, "Int32": {"value": 3}, "bFlag": {"type": "bool", "value": true}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Str, TEXT("start")); EXPECT_EQ(R.Int32, 7); EXPECT_TRUE(R.bFlag); }},
		{"a missing object loads as null with a warning",
			R"({"Other": {"type": "TObjectPtr<UTestThing>", "value": "/Game/Missing/Gone.Gone"}, "Int16": {"type": "int16", "value": 1}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Other, nullptr); EXPECT_EQ(R.Int16, 1); }, "/Game/Missing/Gone.Gone, which is missing"},
		{"array elements that do not fit are left out", R"({"Ints": {"type": "TArray<int32>", "value": [1, "x", 3, null]}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Ints, (TArray<int32>{1, 3})); }},
		{"struct fields follow the same rules",
			R"({"Point": {"type": "TestPoint", "value": {"X": {"type": "FString", "value": "bad"}, "Label": {"type": "FString", "value": "ok"}, "Extra": {"type": "int32", "value": 1}}}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Point.X, 0); EXPECT_EQ(R.Point.Label, TEXT("ok")); }},
		{"map pairs that do not fit are left out", R"({"Counts": {"type": "TMap<FString, int32>", "value": [["a", 1], ["b"], ["c", "x"], ["d", 4]]}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.Counts.Num(), 2); EXPECT_EQ(R.Counts.FindRef(TEXT("d")), 4); }},
		{"a transient member is never read", R"({"NotStored": {"type": "FString", "value": "from file"}})",
			[](const UTestRecord& R) { EXPECT_EQ(R.NotStored, TEXT("default")); }},
	};
	const FString PointType = UTestRecord::StaticClass()->FindPropertyByName(TEXT("Point"))->GetCPPType();
	int32 Index = 0;
	for (const FEntryCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Each case has its own package, so nothing loaded for one can answer for another. The
		// index is used here and counted up on the next line, so both names get the same number.
		const FString PackageName = FString::Printf(TEXT("/Game/Cases/C%d"), Index);
		const std::string Name = "C" + std::to_string(Index++);
		std::string Properties = Case.Properties;
		// TestPoint in the cases stands for the type name the property itself reports. The 11
		// characters replaced are its nine letters and both quotes.
		if (const size_t At = Properties.find("\"TestPoint\""); At != std::string::npos) { Properties.replace(At, 11, "\"" + Utf8(PointType) + "\""); }
		WriteText(ProjectPath("Content/Cases/" + Name + ".uasset"),
			R"({"version": 1, "package": ")" + Utf8(PackageName) + R"(", "objects": [{"name": ")" + Name
				+ R"(", "class": "/Script/CoreUObjectTests.TestRecord", "outer": "", "flags": ["Public", "Standalone"], "properties": )" + Properties + "}]}");
		FLogCapture Log;
		const UTestRecord* Record = LoadObject<UTestRecord>(nullptr, *(PackageName + TEXT(".") + FString(Name.c_str())));
		ASSERT_NE(Record, nullptr);
		Case.Check(*Record);
		if (*Case.Warning) { EXPECT_TRUE(Log.Contains(FString(Case.Warning))); }
	}
}

TEST_F(FPackageRecord, APackageThatDoesNotParseIsReportedAndNotLoaded)
{
	// Each text has a fault that makes the whole file unreadable. An outer has to come before the
	// objects inside it, a name may not hold a dot, which separates package and object in a path,
	// and version 3 is refused while files of versions 1 and 2 load in these tests.
	const std::pair<const char*, std::string> Cases[] = {
		{"not JSON", "{\"version\": 1, \"objects\": ["},
		{"a later version", R"({"version": 3, "objects": []})"},
		{"no object list", R"({"version": 1})"},
		{"an object before its outer",
			R"({"version": 1, "objects": [{"name": "Sub", "class": "/Script/CoreUObjectTests.TestThing", "outer": "B"}, {"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}]})"},
		{"a name with a dot", R"({"version": 1, "objects": [{"name": "B.C", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}]})"},
		{"an object twice",
			R"({"version": 1, "objects": [{"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}, {"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}]})"},
		{"metadata that is no text",
			R"({"version": 1, "objects": [{"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}], "metadata": {"B": {"Key": 3}}})"},
	};
	for (const auto& [What, Text] : Cases)
	{
		SCOPED_TRACE(What);
		WriteText(ProjectPath("Content/Broken/B.uasset"), Text);
		FLogCapture Log;
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Broken/B")), nullptr);
		// A refused file leaves nothing behind, neither the package nor an object listed before
		// the fault, so the next case can use the same name again.
		EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Broken/B")), nullptr);
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Broken/B.B")), nullptr);
		EXPECT_TRUE(Log.Contains(TEXT("could not be read and was not loaded")));
		UE::CoreUObject::FPackageSummary Summary;
		FString Error;
		EXPECT_FALSE(UE::CoreUObject::ReadPackageSummary(TEXT("/Game/Broken/B"), Summary, &Error)) << "the registry refuses what a load refuses";
		EXPECT_FALSE(Error.IsEmpty());
	}
}

TEST_F(FPackageRecord, TheSummaryOfEitherFormIsReadAndADamagedFileIsRefusedWhereverTheFaultIs)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Summary/S"));
	// Tag is a value the summary has to give without the object being loaded. Str marks a place
	// inside the record that can be found again in the saved bytes.
	Record->Tag = TEXT("searchable");
	Record->Str = TEXT("only in the record");
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();
	const std::filesystem::path File = ProjectPath("Content/Summary/S.uasset");
	const std::string Saved = ReadText(File);
	FString DocumentText;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(FString(File.string().c_str()), DocumentText));
	const std::string Document = Utf8(DocumentText);

	// Same-length changes, so the header's sizes still add up and only the document is at fault.
	std::string BadRecord = Saved;
	const size_t InRecord = BadRecord.find("only in the record");
	ASSERT_NE(InRecord, std::string::npos);
	// The byte 0xff occurs nowhere in valid UTF-8, and it replaces one byte with one.
	BadRecord[InRecord] = '\xff';
	std::string BadAsset = Document;
	// The search for the class starts at the asset list, as an earlier match could be the class of
	// an object, which would damage another part of the document.
	const size_t Assets = BadAsset.find("\"assets\":");
	ASSERT_NE(Assets, std::string::npos);
	const size_t AssetClass = BadAsset.find("\"class\":", Assets);
	ASSERT_NE(AssetClass, std::string::npos);
	BadAsset.replace(AssetClass, 7, "\"klass\"");

	struct FCase
	{
		const char* Why;
		std::string Bytes;
		bool bRead;
	};
	const FCase Cases[] = {
		{"the file as saved", Saved, true},
		{"its document alone, as earlier builds wrote files", Document, true},
		{"invalid UTF-8 inside an object's record", BadRecord, false},
		{"an asset entry without its class", BadAsset, false},
		{"a file cut short", Saved.substr(0, Saved.size() - 1), false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		WriteText(File, Case.Bytes);
		UE::CoreUObject::FPackageSummary Summary;
		FString Error;
		// The summary is read before the load, so it cannot draw on a package in memory; the two
		// must then agree.
		const bool bRead = UE::CoreUObject::ReadPackageSummary(TEXT("/Game/Summary/S"), Summary, &Error);
		FLogCapture Log;
		const bool bLoaded = LoadPackage(nullptr, TEXT("/Game/Summary/S")) != nullptr;
		// Unloaded at once, so that the next case reads its own bytes and not the package of this
		// one.
		UE::Testing::UnloadPackages();
		EXPECT_EQ(bRead, Case.bRead) << Utf8(Error);
		EXPECT_EQ(bLoaded, Case.bRead) << "the summary and a load agree on the file";
		if (!Case.bRead)
		{
			EXPECT_FALSE(Error.IsEmpty());
			continue;
		}
		ASSERT_EQ(Summary.Assets.Num(), 1);
		EXPECT_EQ(Summary.Assets[0].ObjectName, FName(TEXT("S")));
		EXPECT_EQ(Utf8(Summary.Assets[0].ClassPath.ToString()), "/Script/CoreUObjectTests.TestRecord");
		EXPECT_EQ(Utf8(Summary.Assets[0].Tags.FindRef(TEXT("Tag"))), "searchable");
		EXPECT_TRUE(Utf8(Summary.Filename).ends_with("Content/Summary/S.uasset"));
	}
}

// Unlike a fault in the text, an unknown class does not refuse the package. Gone is dropped, Under
// goes with it because its outer was not made, and M loads with its value.
TEST_F(FPackageRecord, AnUnknownClassLeavesOutItsObjectAndWhatIsInside)
{
	WriteText(ProjectPath("Content/Mixed/M.uasset"), R"({"version": 1, "objects": [
		{"name": "M", "class": "/Script/CoreUObjectTests.TestThing", "outer": "", "flags": ["Public", "Standalone"], "properties": {"Value": {"type": "int32", "value": 4}}},
		{"name": "Gone", "class": "/Script/Nowhere.Nothing", "outer": ""},
		{"name": "Under", "class": "/Script/CoreUObjectTests.TestThing", "outer": "Gone"}]})");
	// The capture starts before the load, as the message about the class is written during it.
	FLogCapture Log;
	UPackage* Package = LoadPackage(nullptr, TEXT("/Game/Mixed/M"));
	ASSERT_NE(Package, nullptr);
	const UTestThing* Thing = FindObject<UTestThing>(Package, TEXT("M"));
	ASSERT_NE(Thing, nullptr);
	EXPECT_EQ(Thing->Value, 4);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Mixed/M.Gone")), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("/Script/Nowhere.Nothing, which is not known")));
}
