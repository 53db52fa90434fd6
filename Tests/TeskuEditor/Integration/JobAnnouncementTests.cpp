// The one-line outcome of a group of finished jobs: what each kind reads from its result, the
// lists it collects (each path once, whatever its case), failures and groups with nothing to say.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Notices/TeskuJobAnnouncement.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Replaces $P in the result texts. Its last part reads back as "Oak Barrel" once the SM_
	// prefix is dropped and the underscores become spaces, which the case of a Create without its
	// import relies on.
	const char* const P = "/Game/Tesku/T/SM_Oak_Barrel.SM_Oak_Barrel";
	const char* const A = "/Game/Map.Map:PersistentLevel.Oak_Barrel";

	// Builds a job directly, without the job manager or a thread. An empty Result leaves the job
	// with no result at all, while "{}" gives it an empty object; the table covers both. An empty
	// Error likewise sets no error, but Error itself must not be null.
	TSharedRef<FTeskuJob> EndedJob(const char* Kind, ETeskuJobStatus Status, const std::string& Result, const char* Error = "")
	{
		const TSharedRef<FTeskuJob> Job = MakeShared<FTeskuJob>(FString(UTF8_TO_TCHAR(Kind)), nullptr, NAME_None, FString());
		Job->SetStatus(Status);
		if (!Result.empty())
		{
			TSharedPtr<FJsonObject> Object;
			// A typing mistake in a case's JSON fails here with its text, instead of turning up
			// later as a puzzling announcement.
			EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Result.c_str()))), Object)) << Result;
			Job->SetResult(Object);
		}
		if (*Error) { Job->SetError(FTeskuError::Service(FString(UTF8_TO_TCHAR(Error)), TEXT("failed"))); }
		return Job;
	}

	std::vector<std::string> Strings(const TArray<FString>& List)
	{
		std::vector<std::string> Out;
		for (const FString& Item : List) { Out.push_back(Utf8(Item)); }
		return Out;
	}

	// Goes on behind the inserted text, so a replacement that contains From is not replaced again.
	// From must not be empty, or the search would never run out.
	std::string Replace(std::string Text, const std::string& From, const std::string& To)
	{
		for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size())) { Text.replace(At, From.size(), To); }
		return Text;
	}

	/** Result texts name the fixture paths as $P and $A. */
	std::string WithPaths(const std::string& Text) { return Replace(Replace(Text, "$P", P), "$A", A); }
}

// Each case makes one group of jobs of a single kind, hands it to BuildJobAnnouncement and
// compares the whole outcome: whether anything is said, the sentence, the kind of notice and the
// three lists.
TEST(FTeskuJobAnnouncementTest, EachKindAndOutcomeReadsAsOneLine)
{
	struct FJobSpec
	{
		ETeskuJobStatus Status;
		std::string Result;
		const char* Error;
	};
	// When bAnnounced is false the fields after it are not compared, so those cases carry empty
	// values there.
	struct FCase
	{
		const char* Name;
		const char* Kind;
		std::vector<FJobSpec> Jobs;
		bool bAnnounced;
		std::string Message;
		// In the announced cases this is 1 where bFailed is false and 2 where it is true.
		uint8 NotifyKind;
		bool bFailed;
		std::vector<std::string> AssetPaths;
		std::vector<std::string> ActorPaths;
		// Filled by the material kinds, whose results name objects by label; the import, Create
		// and retexture results give actor paths instead.
		std::vector<std::string> ActorLabels;
	};
	const ETeskuJobStatus Ok = ETeskuJobStatus::Succeeded;
	const ETeskuJobStatus Failed = ETeskuJobStatus::Failed;
	// Names its asset path twice, in asset_path and in asset_paths, and the expected list holds it
	// once. Its single failed entry becomes "1 could not be done".
	const std::string OakImport =
		R"({"imported":[{"display_name":"Oak Barrel","asset_path":"$P","asset_paths":["$P"],"actor_paths":["$A"]}],"materials":[],"failed":[{"asset_id":"x","name":"Broken Lamp"}]})";
	// One such job gives "its new look is Oak". Two of them merge Crate and both paths into one
	// mention each and leave the look out.
	const std::string Retexture = R"({"object":"Crate","look":"Oak","target":{"asset_path":"$P","actor_path":"$A"}})";
	// Entries of the wrong type are passed over: [7,"x"] imports nothing, a "failed" that is an
	// object adds no failures, and of "Cube", "Cone", 3 and "Ball" three objects remain. For paths
	// and names that differ in case, the first spelling is kept. A PBR item counts as made when
	// its status is DONE; with none made, a succeeded job is announced as a failure, and the item
	// without a status counts as failed too.
	const FCase Cases[] = {
		{"an import with a failed item and its path twice", "import_assets", {{Ok, OakImport, ""}}, true,
			"Imported Oak Barrel. 1 could not be done: the Jobs tab has the reasons.", 1, false, {P}, {A}, {}},
		{"two imports", "import_assets", {{Ok, OakImport, ""}, {Ok, R"({"imported":[{"display_name":"Pine Crate","asset_path":"/Game/T/SM_Pine_Crate.SM_Pine_Crate"}]})", ""}},
			true, "Imported 2 assets. 1 could not be done: the Jobs tab has the reasons.", 1, false, {P, "/Game/T/SM_Pine_Crate.SM_Pine_Crate"}, {A}, {}},
		{"names that differ only in case", "import_assets",
			{{Ok, R"({"imported":[{"display_name":"Oak Barrel","asset_path":"$P"},{"display_name":"OAK BARREL","asset_path":"/GAME/TESKU/T/SM_OAK_BARREL.SM_OAK_BARREL"}]})", ""}},
			true, "Imported Oak Barrel.", 1, false, {P}, {}, {}},
		{"nothing imported, two failed", "import_assets", {{Ok, R"({"imported":[],"failed":[{},{}]})", ""}}, true,
			"Imported 0 assets. 2 could not be done: the Jobs tab has the reasons.", 1, false, {}, {}, {}},
		{"a name from the asset path", "import_assets", {{Ok, R"({"imported":[{"asset_path":"/Game/Tesku/T/SM_Pine_Crate.SM_Pine_Crate"}]})", ""}}, true,
			"Imported Pine Crate.", 1, false, {"/Game/Tesku/T/SM_Pine_Crate.SM_Pine_Crate"}, {}, {}},
		{"imported materials and values of other types", "import_assets",
			{{Ok, R"({"imported":[7,"x"],"materials":[{"name":"Brass","material_path":"/Game/M/MI_Brass.MI_Brass"},{"material_path":"/Game/M/MI_Old_Oak.MI_Old_Oak"}],"failed":{"a":1}})", ""}},
			true, "Imported 2 assets.", 1, false, {"/Game/M/MI_Brass.MI_Brass", "/Game/M/MI_Old_Oak.MI_Old_Oak"}, {}, {}},
		{"a Create with its import", "create_3d_asset", {{Ok, R"({"asset_path":"$P","import":{"display_name":"Chair","asset_path":"$P","actor_paths":["$A"]}})", ""}},
			true, "Created Chair.", 1, false, {P}, {A}, {}},
		{"a Create without its import", "create_3d_asset", {{Ok, R"({"asset_path":"$P"})", ""}}, true, "Created Oak Barrel.", 1, false, {P}, {}, {}},
		{"a retexture with its look", "retexture", {{Ok, Retexture, ""}}, true, "Retextured Crate: its new look is Oak.", 1, false, {P}, {A}, {}},
		{"two retextures never name a look", "retexture", {{Ok, Retexture, ""}, {Ok, Retexture, ""}}, true, "Retextured Crate.", 1, false, {P}, {A}, {}},
		{"a retexture with an empty result", "retexture", {{Ok, "{}", ""}}, false, "", 0, false, {}, {}, {}},
		{"a retexture without a result", "retexture", {{Ok, "", ""}}, false, "", 0, false, {}, {}, {}},
		{"Add PBR with one failed item", "generate_pbr",
			{{Ok, R"({"done":1,"failed":1,"items":[{"object":"Stool","status":"DONE","asset_path":"$P"},{"object":"Bench","status":"ERROR"},5]})", ""}},
			true, "Added PBR maps to Stool. 1 could not be done: the Jobs tab has the reasons.", 1, false, {P}, {}, {}},
		{"Add PBR that made no maps is a failure", "generate_pbr", {{Ok, R"({"items":[{"object":"Stool","status":"ERROR"},{"object":"Bench"}]})", ""}},
			true, "Add PBR made no maps: 2 meshes failed. The Jobs tab has the reasons.", 2, true, {}, {}, {}},
		{"a material on one object", "image_material", {{Ok, R"({"material":"Swatch","material_path":"/Game/Tesku/Materials/MI_Swatch.MI_Swatch","objects":["Cube"]})", ""}},
			true, "Made the material Swatch and put it on Cube.", 1, false, {"/Game/Tesku/Materials/MI_Swatch.MI_Swatch"}, {}, {"Cube"}},
		{"a material on three objects", "library_material", {{Ok, R"({"material":"Swatch","objects":["Cube","Cone",3,"Ball"]})", ""}}, true,
			"Made the material Swatch and put it on 3 objects.", 1, false, {}, {}, {"Cube", "Cone", "Ball"}},
		{"a material on nothing", "image_material", {{Ok, R"({"material":"Swatch","objects":[]})", ""}}, true, "Made the material Swatch.", 1, false, {}, {}, {}},
		{"actor labels alone say nothing", "image_material", {{Ok, R"({"material":5,"objects":["Cube"]})", ""}}, false, "", 0, false, {}, {}, {}},
		{"one failed job", "retexture", {{Failed, "", "The mesh has no UVs."}}, true, "Retexture failed: The mesh has no UVs.", 2, true, {}, {}, {}},
		{"a failure without a message", "retexture", {{Failed, "", ""}}, true, "Retexture failed: ", 2, true, {}, {}, {}},
		{"three failed Creates", "create_3d_asset", {{Failed, "", "a"}, {Failed, "", "b"}, {Failed, "", "c"}}, true,
			"Create 3D asset failed 3 times. The Jobs tab has the reasons.", 2, true, {}, {}, {}},
		{"a cancelled job", "retexture", {{ETeskuJobStatus::Cancelled, Retexture, ""}}, false, "", 0, false, {}, {}, {}},
		{"a running job", "import_assets", {{ETeskuJobStatus::Running, OakImport, ""}}, false, "", 0, false, {}, {}, {}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<TSharedRef<FTeskuJob>> Group;
		// The placeholders are filled in here and not in the table, so the expected lists can use
		// the path constants themselves.
		for (const FJobSpec& Spec : Case.Jobs) { Group.Add(EndedJob(Case.Kind, Spec.Status, WithPaths(Spec.Result), Spec.Error)); }
		const TOptional<FTeskuJobAnnouncement> Announcement = BuildJobAnnouncement(Group);
		// An assert, because the lines after it read the value. A mismatch therefore ends the
		// whole table, not just this case.
		ASSERT_EQ(Announcement.IsSet(), Case.bAnnounced) << Case.Name;
		if (!Announcement.IsSet()) { continue; }
		EXPECT_EQ(Utf8(Announcement->Message.ToString()), Case.Message) << Case.Name;
		EXPECT_EQ(Announcement->Kind, Case.NotifyKind) << Case.Name;
		EXPECT_EQ(Announcement->bFailed, Case.bFailed) << Case.Name;
		EXPECT_EQ(Strings(Announcement->AssetPaths), Case.AssetPaths) << Case.Name;
		EXPECT_EQ(Strings(Announcement->ActorPaths), Case.ActorPaths) << Case.Name;
		EXPECT_EQ(Strings(Announcement->ActorLabels), Case.ActorLabels) << Case.Name;
		// Stays empty even for a single succeeded retexture, so the builder does not supply the
		// entry for a comparison from these jobs alone.
		EXPECT_TRUE(Announcement->CompareEntryId.IsEmpty()) << Case.Name;
	}
	// An empty group is allowed and gives no announcement.
	EXPECT_FALSE(BuildJobAnnouncement({}).IsSet());
}

// Checks the helpers behind the sentences one at a time: which kinds are announced, the title of a
// kind, the name read from a path, and how a list of names is shortened.
TEST(FTeskuJobAnnouncementTest, KindsNamesAndLists)
{
	// Kinds are matched whatever their case.
	EXPECT_TRUE(IsAnnouncedJobKind(TEXT("IMPORT_ASSETS")));
	for (const TCHAR* Kind : {TEXT("create_3d_asset"), TEXT("retexture"), TEXT("generate_pbr"), TEXT("image_material"), TEXT("library_material")})
	{
		EXPECT_TRUE(IsAnnouncedJobKind(Kind)) << Utf8(Kind);
	}
	EXPECT_FALSE(IsAnnouncedJobKind(TEXT("load_thumbnails")));
	EXPECT_FALSE(IsAnnouncedJobKind(TEXT("")));
	// An unknown kind gets this title too, so a title does not prove that the kind is announced;
	// IsAnnouncedJobKind has to be asked for that.
	EXPECT_EQ(Utf8(JobKindTitle(TEXT("something_else")).ToString()), "Library material");

	// With a colon in the path, the name is what follows it, dots included, as
	// "PersistentLevel.Lamp" shows; otherwise it follows the dot. Then an SM_ or MI_ prefix goes,
	// in lower case too, and underscores become spaces: "sm_Lamp_01" gives "Lamp 01". Text without
	// separators is cleaned the same way, and an empty path stays empty.
	const char* const Paths[][2] = {
		{"/Game/Tesku/T/SM_Oak_Barrel.SM_Oak_Barrel", "Oak Barrel"},
		{"/Game/Tesku/Materials/MI_Swatch.MI_Swatch", "Swatch"},
		{"/Game/Map.Map:sm_Lamp_01", "Lamp 01"},
		{"/Game/Map.Map:PersistentLevel.Lamp", "PersistentLevel.Lamp"},
		{"Plain_Name", "Plain Name"},
		{"", ""},
	};
	for (const auto& [Path, Name] : Paths) { EXPECT_EQ(Utf8(DisplayNameFromAssetPath(FString(UTF8_TO_TCHAR(Path)))), Name) << Path; }

	// The pattern is used for no names and for two or more, with the number in place of {0}. A
	// single name is shown as it is.
	const FText Count = FText::FromString(TEXT("{0} meshes"));
	EXPECT_EQ(Utf8(MakeNameList({}, Count).ToString()), "0 meshes");
	EXPECT_EQ(Utf8(MakeNameList({TEXT("Stool")}, Count).ToString()), "Stool");
	EXPECT_EQ(Utf8(MakeNameList({TEXT("Stool"), TEXT("Bench")}, Count).ToString()), "2 meshes");
}
