// The registry's summary of a package document, read without building its tree, against a load of
// the same file: the same documents are refused with the same words, and members read by the tree's
// rules (names without regard to case, a later repeated member winning, the same conversions).
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "UObject/PackageSummary.h"

namespace
{
	// A complete object record, with an empty outer accepted as it stands. Cases about something
	// else build on it, so that a refusal comes from the part they add.
	const std::string Thing = R"({"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""})";

	// Members is pasted in as it is, so it must be JSON members separated by commas, with no comma
	// in front. An empty string leaves the comma out too, since a trailing one is invalid JSON.
	// What is pasted stands after the version and the object list, so a member repeated there is
	// the later one.
	std::string Document(const std::string& Members)
	{
		return "{\"version\": 2, \"objects\": [" + Thing + "]" + (Members.empty() ? "" : ", " + Members) + "}";
	}

	/** The assets with their classes and tags, then the dependencies, as one line. */
	std::string Describe(const UE::CoreUObject::FPackageSummary& Summary)
	{
		// Both dependency headings are written even when nothing follows them, so a summary
		// without assets or dependencies gives "hard: soft:". Metadata has no place in the line;
		// the cases about it show only whether the document is read.
		std::string Out;
		for (const UE::CoreUObject::FPackageSummaryAsset& Asset : Summary.Assets)
		{
			Out += Utf8(Asset.ObjectName.ToString()) + " " + Utf8(Asset.ClassPath.ToString()) + " {";
			// Tags come out in the order the map gives them, which lets a case tell that a
			// repeated tag kept its first place: Tag, Other, TAG gives Tag=b;Other=o;.
			for (const TPair<FName, FString>& Tag : Asset.Tags) { Out += Utf8(Tag.Key.ToString()) + "=" + Utf8(Tag.Value) + ";"; }
			Out += "} ";
		}
		Out += "hard:";
		for (const FName Name : Summary.HardDependencies) { Out += " " + Utf8(Name.ToString()); }
		Out += " soft:";
		for (const FName Name : Summary.SoftDependencies) { Out += " " + Utf8(Name.ToString()); }
		return Out;
	}
}

using FPackageSummaryRead = FPackageTest;

TEST_F(FPackageSummaryRead, MembersReadByTheTreesRulesAndADamagedDocumentIsRefusedAsALoadRefusesIt)
{
	const std::string Asset = R"({"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "tags": {"Tag": "t"}})";
	// The brackets balance, so depth is all that is wrong with this value.
	const std::string Deep = std::string(600, '[') + std::string(600, ']');
	struct FCase
	{
		const char* Why;
		std::string Text;
		/** Empty when the document is read. */
		const char* Error;
		// What Describe returns for the document; empty for a refused one, where it is not
		// compared.
		const char* Summary;
	};
	// A damaged value counts only if no later member of the same name replaces it, hence the asset
	// lists tried in both orders. In the dependency case /Game/A is listed twice and kept once, a
	// missing kind means hard, SOFT matches without regard to case, the entry 7 and the one
	// without a package are passed over, and the number 3 becomes text, which gives "hard: /Game/A
	// 3 soft: /Game/S". The document cut short ends after 30 characters, inside the first key of
	// its first object.
	const FCase Cases[] = {
		{"a plain document", Document("\"assets\": [" + Asset + "]"), "", "B /Script/CoreUObjectTests.TestThing {Tag=t;} hard: soft:"},
		{"member names in another case", R"({"VERSION": 2, "Objects": [{"NAME": "B", "Class": "/Script/CoreUObjectTests.TestThing", "OUTER": ""}], "Assets": [{"Name": "B", "CLASS": "/Script/X.Y", "Tags": {"Tag": "t"}}]})",
			"", "B /Script/X.Y {Tag=t;} hard: soft:"},
		{"a later asset list replaces a damaged one", Document(R"("assets": [{"class": "/Script/X.Y"}], "assets": [{"name": "C", "class": "/Script/X.Y"}])"), "", "C /Script/X.Y {} hard: soft:"},
		{"a later damaged asset list replaces a whole one", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y"}], "ASSETS": [{"name": "C"}])"),
			"an asset entry lacks its name or class", ""},
		{"an asset list that is no list", Document(R"("assets": {"name": "C"})"), "", "hard: soft:"},
		{"an asset entry that is no object", Document(R"("assets": ["C"])"), "an asset entry lacks its name or class", ""},
		{"names and classes of other kinds read as text", Document(R"("assets": [{"name": 5, "class": "/Script/X.Y"}, {"name": true, "class": "/Script/X.Y"}, {"name": 1.50, "class": "/Script/X.Y"}])"),
			"", "5 /Script/X.Y {} true /Script/X.Y {} 1.50 /Script/X.Y {} hard: soft:"},
		{"a null name", Document(R"("assets": [{"name": null, "class": "/Script/X.Y"}])"), "an asset entry lacks its name or class", ""},
		{"a name that is a list", Document(R"("assets": [{"name": ["C"], "class": "/Script/X.Y"}])"), "an asset entry lacks its name or class", ""},
		{"a repeated tag keeps its first place and takes the later value", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y", "tags": {"Tag": "a", "Other": "o", "TAG": "b"}}])"),
			"", "C /Script/X.Y {Tag=b;Other=o;} hard: soft:"},
		{"a tag that is no text", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y", "tags": {"Tag": 3}}])"), "an asset entry lacks its name or class", ""},
		{"a tag that is no text, replaced by text", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y", "tags": {"Tag": 3, "Tag": "x"}}])"), "", "C /Script/X.Y {Tag=x;} hard: soft:"},
		{"tags that are no object", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y", "tags": [1, 2]}])"), "", "C /Script/X.Y {} hard: soft:"},
		{"damaged tags replaced by tags that are no object", Document(R"("assets": [{"name": "C", "class": "/Script/X.Y", "tags": {"Tag": 3}, "tags": null}])"), "", "C /Script/X.Y {} hard: soft:"},
		{"dependencies of both kinds, once each", Document(R"("dependencies": [{"package": "/Game/A"}, {"package": "/Game/S", "kind": "SOFT"}, {"package": "/Game/A", "kind": "hard"}, 7, {"kind": "soft"}, {"package": 3}])"),
			"", "hard: /Game/A 3 soft: /Game/S"},
		{"a version as text", R"({"version": "2", "objects": []})", "", "hard: soft:"},
		{"a version that rounds to one known", R"({"version": 1.6, "objects": []})", "", "hard: soft:"},
		{"a version of true", R"({"version": true, "objects": []})", "", "hard: soft:"},
		{"a version that is no number", R"({"version": "two", "objects": []})", "its version is not one of 1 to 2", ""},
		{"a version that is an object", R"({"version": {}, "objects": []})", "its version is not one of 1 to 2", ""},
		{"a later version replaces a known one", R"({"version": 2, "objects": [], "version": 9})", "its version is not one of 1 to 2", ""},
		{"no version", R"({"objects": []})", "its version is not one of 1 to 2", ""},
		{"an object list that is an object", R"({"version": 2, "objects": {}})", "it has no object list", ""},
		{"an object list replaced by text", "{\"version\": 2, \"objects\": [" + Thing + "], \"objects\": \"none\"}", "it has no object list", ""},
		{"an object entry that is no object", R"({"version": 2, "objects": [3]})", "an object entry lacks its name, class or outer", ""},
		{"an object entry without its outer", R"({"version": 2, "objects": [{"name": "B", "class": "/Script/CoreUObjectTests.TestThing"}]})", "an object entry lacks its name, class or outer", ""},
		{"an object twice in another case", "{\"version\": 2, \"objects\": [" + Thing + R"(, {"name": "b", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}]})", "b appears twice", ""},
		{"a damaged object list replaced by a whole one", R"({"version": 2, "objects": [{"name": "A.B"}], "objects": []})", "", "hard: soft:"},
		{"an object name with a slash", R"({"version": 2, "objects": [{"name": "A/B", "class": "/Script/CoreUObjectTests.TestThing", "outer": ""}]})", "the object name 'A/B' is not valid", ""},
		{"an object inside one that comes later",
			R"({"version": 2, "objects": [{"name": "S", "class": "/Script/CoreUObjectTests.TestThing", "outer": "B"}, )" + Thing + "]}", "S is inside B, which comes later or not at all", ""},
		{"the first fault found is the one named", R"({"version": 2, "objects": [{"name": "A.B", "class": "C", "outer": ""}], "assets": [3]})", "the object name 'A.B' is not valid", ""},
		{"metadata that is no object", Document(R"("metadata": [1])"), "", "hard: soft:"},
		{"metadata of an object that is no object", Document(R"("metadata": {"B": "x"})"), "the metadata holds something other than texts", ""},
		{"metadata that is no text, replaced by text", Document(R"("metadata": {"B": {"Key": 3, "KEY": "x"}})"), "", "hard: soft:"},
		{"metadata of an object replaced by none", Document(R"("metadata": {"B": {"Key": 3}, "b": {}})"), "", "hard: soft:"},
		{"metadata that holds a list", Document(R"("metadata": {"B": {"Key": ["x"]}})"), "the metadata holds something other than texts", ""},
		{"a root that is a list", "[1]", "it is not a JSON object", ""},
		{"a record nested too deep", "{\"version\": 2, \"objects\": [{\"name\": \"B\", \"class\": \"/Script/CoreUObjectTests.TestThing\", \"outer\": \"\", \"properties\": {\"V\": " + Deep + "}}]}",
			"it is not a JSON object", ""},
		{"a number JSON does not allow inside a record",
			R"({"version": 2, "objects": [{"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": "", "properties": {"V": {"type": "int32", "value": 01}}}]})", "it is not a JSON object", ""},
		{"half a surrogate pair in a record's key",
			R"({"version": 2, "objects": [{"name": "B", "class": "/Script/CoreUObjectTests.TestThing", "outer": "", "properties": {"\udc00": 1}}]})", "it is not a JSON object", ""},
		{"a second value after the document", Document("") + " {}", "it is not a JSON object", ""},
		{"a document cut short", Document("").substr(0, 30), "it is not a JSON object", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Why);
		// Each pass overwrites the same file, which both readers then find under the name
		// /Game/Summary/B.
		WriteText(ProjectPath("Content/Summary/B.uasset"), Case.Text);
		// Summary and Error are new in each pass, so nothing from an earlier document can show in
		// this one's result.
		UE::CoreUObject::FPackageSummary Summary;
		FString Error;
		const bool bRead = UE::CoreUObject::ReadPackageSummary(TEXT("/Game/Summary/B"), Summary, &Error);
		// Created after the summary was read, so the message looked for below comes from the load
		// and not from ReadPackageSummary.
		FLogCapture Log;
		// Only whether a package came back is kept, because the packages are unloaded before the
		// result is checked.
		const bool bLoaded = LoadPackage(nullptr, TEXT("/Game/Summary/B")) != nullptr;
		// Every pass loads the same package name, so a package left over from one could be found
		// in place of the next document.
		UE::Testing::UnloadPackages();
		// For a readable document both sides are empty, so this also checks that success leaves no
		// error text.
		EXPECT_EQ(Utf8(Error), Case.Error);
		EXPECT_EQ(bRead, *Case.Error == 0);
		// Compares the two readers with each other and not with the table, so a difference between
		// them is reported as such.
		EXPECT_EQ(bLoaded, bRead) << "the summary and a load agree on the file";
		if (!bRead)
		{
			// Looks for the summary's own error after the fixed words, for example "could not be
			// read and was not loaded: it has no object list".
			EXPECT_TRUE(Log.Contains(FString(TEXT("could not be read and was not loaded: ")) + Error)) << "a load refuses it in the same words";
			continue;
		}
		EXPECT_EQ(Describe(Summary), Case.Summary);
	}
}
