// RegisterLibrary: the tools with their flags and what the relay may call, the hooks and the
// "library" block of get_state, one registration only, and what a remote caller sees.
#include "Library/LibraryToolTest.h"

#include "Commands/TeskuPolicy.h"
#include "Engine/StaticMesh.h"

namespace
{
	// Each test here starts after one complete registration, because the base SetUp clears the
	// hooks, empties the registry and then calls RegisterLibrary.
	class FLibraryRegistrationTest : public FLibraryToolTest
	{
	};

	// What one tool is expected to be. Both flags are compared with what was registered or decided
	// for the name, so no tool has to run to check them.
	struct FLibraryToolRow
	{
		const TCHAR* Name;
		bool bReturnsJob;
		// The policy's verdict on the tool's name, which is separate from the command's own
		// bLocalOnly: place_asset and load_thumbnails are false here although their commands are
		// not local-only.
		bool bRemote;
	};

	// In the order they are registered.
	const FLibraryToolRow LibraryTools[] = {
		{TEXT("library_state"), false, true},
		{TEXT("sync_projects"), true, true},
		{TEXT("open_project"), true, true},
		{TEXT("list_collections"), false, true},
		{TEXT("create_collection"), true, true},
		{TEXT("add_to_collection"), true, true},
		{TEXT("remove_from_collection"), true, true},
		{TEXT("rename_collection"), true, true},
		{TEXT("delete_collection"), true, true},
		{TEXT("search_library"), false, true},
		{TEXT("refresh_project_assets"), true, true},
		{TEXT("refresh_library"), true, true},
		{TEXT("load_more_assets"), true, true},
		{TEXT("select_assets"), false, true},
		{TEXT("import_assets"), true, true},
		{TEXT("place_asset"), false, false},
		{TEXT("find_in_library"), true, true},
		{TEXT("load_thumbnails"), true, false},
		{TEXT("get_asset_info"), false, true},
		{TEXT("list_tesku_assets"), false, true},
		{TEXT("asset_card"), false, true},
		{TEXT("set_favourite"), false, true},
		{TEXT("list_favourites"), false, true},
		{TEXT("list_updates"), false, true},
		{TEXT("update_assets"), true, true},
	};
}

TEST_F(FLibraryRegistrationTest, EveryToolHasItsGroupFlagsAndRemoteVerdict)
{
	// The registry already holds both sets of tools from SetUp, so it is emptied and the core
	// tools are counted alone; the growth after that is what RegisterLibrary adds.
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCoreCommands::RegisterAll();
	const int32 CoreCount = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterLibrary();
	// The table has 25 rows. A tool registered without a row fails on this count, and a row
	// without its tool fails at the Find below, so a new library tool needs a row as well.
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num() - CoreCount, (int32)UE_ARRAY_COUNT(LibraryTools));
	for (const FLibraryToolRow& Row : LibraryTools)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Row.Name));
		// This has to be an ASSERT, since the lines below read through the pointer.
		ASSERT_NE(Command, nullptr) << Utf8(Row.Name);
		EXPECT_EQ(Utf8(Command->Group), "library") << Utf8(Row.Name);
		EXPECT_EQ(Command->bReturnsJob, Row.bReturnsJob) << Utf8(Row.Name);
		EXPECT_TRUE(Command->bMainThread) << Utf8(Row.Name);
		EXPECT_FALSE(Command->bLocalOnly) << Utf8(Row.Name);
		EXPECT_FALSE(Command->bUndoable) << Utf8(Row.Name);
		EXPECT_FALSE(Command->Description.IsEmpty()) << Utf8(Row.Name);
		// The policy is asked by name and knows nothing of the row, so a tool added to one and not
		// to the other shows up here.
		EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(Command->Name), Row.bRemote) << Utf8(Row.Name);
		// Every schema lists its keys and refuses others.
		const FTeskuEnvelope Unknown = Run(Row.Name, R"({"x": 1})");
		EXPECT_EQ(Code(Unknown), "invalid_params") << Utf8(Row.Name);
		// invalid_params alone could also mean that a required parameter is missing, as with
		// open_project and its project_id. The message must name x to show that the unknown key
		// was what got refused.
		EXPECT_NE(Message(Unknown).find("params.x is not a known parameter"), std::string::npos) << Utf8(Row.Name) << ": " << Message(Unknown);
	}
}

TEST_F(FLibraryRegistrationTest, ASecondRegistrationKeepsTheToolsHooksAndState)
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// ForgetHooks set these to null before SetUp registered the tools, so a hook that is set now
	// was installed by RegisterLibrary.
	ASSERT_TRUE((bool)Library.ImportHook);
	ASSERT_TRUE((bool)Library.FindImportedAssetHook);
	ASSERT_TRUE((bool)Library.MakePictureHook);
	ASSERT_TRUE((bool)Library.MaterialHook);
	ASSERT_TRUE((bool)Library.FindImportedAssetsHook);
	// A hook set after the first registration is not replaced by a second one.
	Library.FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("a1"), TEXT("/Game/Tesku/SM_A.SM_A")}}; };
	// Unlike the test above, the registry is not emptied first: the second call has to find its
	// own tools in place and add none.
	const int32 Before = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterLibrary();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Before);
	// The map set above has one entry, so a count of 1 shows that the hook being called is still
	// that one.
	EXPECT_EQ(Library.FindImportedAssetsHook().Num(), 1);

	const TSharedPtr<FJsonObject> State = Ok(TEXT("get_state"));
	ASSERT_TRUE(State->HasTypedField<EJson::Object>(TEXT("library")));
	// The whole texts are compared, so the block and the tool must agree in every field and in key
	// order. Nothing changes the service between the two calls.
	EXPECT_EQ(JsonText(State->GetObjectField(TEXT("library"))), JsonText(Ok(TEXT("library_state"))));
}

TEST_F(FLibraryRegistrationTest, StateRowsNameTheMeshImportedFromEachAsset)
{
	// The mesh is recorded as coming from a1 and no mesh is made for a2, which gives one row with
	// an import and one without.
	SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("a1"), TEXT("Chair"));
	// UseCache resets the service after the hooks were installed. The rows below are filled
	// through those hooks, so they have to survive that Reset.
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair")), Asset(TEXT("a2"), TEXT("Lamp"))})});
	// The asset rows of library_state are those of the open project, so p1 is opened first.
	ASSERT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": "p1"})")), "<ok>");
	const TArray<TSharedPtr<FJsonValue>> Rows = Ok(TEXT("library_state"))->GetArrayField(TEXT("assets"));
	ASSERT_EQ(Rows.Num(), 2);
	EXPECT_EQ(Utf8(Rows[0]->AsObject()->GetStringField(TEXT("imported_as"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	// The field must be present and hold null. If it were left out, TryGetField would give an
	// empty pointer and this line would read through it.
	EXPECT_EQ(Rows[1]->AsObject()->TryGetField(TEXT("imported_as"))->Type, EJson::Null);

	// With only the one-asset lookup installed, each row asks it.
	FTeskuLibraryService::Get().FindImportedAssetsHook = nullptr;
	const TArray<TSharedPtr<FJsonValue>> ByOne = Ok(TEXT("library_state"))->GetArrayField(TEXT("assets"));
	EXPECT_EQ(Utf8(ByOne[0]->AsObject()->GetStringField(TEXT("imported_as"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	EXPECT_EQ(ByOne[1]->AsObject()->TryGetField(TEXT("imported_as"))->Type, EJson::Null);
}

TEST_F(FLibraryRegistrationTest, TheRelayGetsFileNamesAndMayNotSendPictures)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair"))})});
	const FString Thumbnails = FPaths::Combine(CacheDir(), TEXT("thumbnails"));
	// The file holds three letters and no picture, which is enough because only its path is
	// examined. It is named after the asset id, in the thumbnails folder under the cache.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("png"), *FPaths::Combine(Thumbnails, TEXT("a1.png"))));
	ASSERT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": "p1"})")), "<ok>");

	const TSharedPtr<FJsonObject> Local = Ok(TEXT("library_state"));
	const FString LocalThumbnail = Local->GetArrayField(TEXT("assets"))[0]->AsObject()->GetStringField(TEXT("thumbnail"));
	// A local caller gets the full path on disk, which begins with the project's folder.
	EXPECT_TRUE(LocalThumbnail.StartsWith(Project.Path())) << Utf8(LocalThumbnail);
	const TSharedPtr<FJsonObject> Remote = Ok(TEXT("library_state"), "{}", ETeskuScope::Remote);
	// The same row for a remote caller carries the bare file name, with the folders cut away.
	EXPECT_EQ(Utf8(Remote->GetArrayField(TEXT("assets"))[0]->AsObject()->GetStringField(TEXT("thumbnail"))), "a1.png");
	const TSharedPtr<FJsonObject> Card = Ok(TEXT("asset_card"), R"({"asset_id": "a1"})", ETeskuScope::Remote);
	EXPECT_EQ(Utf8(Card->GetStringField(TEXT("thumbnail_path"))), "a1.png");
	// The complete remote answer is searched, so a project path in some other field would fail
	// here too.
	EXPECT_EQ(JsonText(Remote).find(Utf8(Project.Path())), std::string::npos);

	// The tool itself is open to the relay, as its row in the table says; it is the image_path
	// parameter that gets this call refused.
	const FTeskuEnvelope Picture = Run(TEXT("find_in_library"), R"({"image_path": "chair.png"})", ETeskuScope::Remote);
	EXPECT_EQ(Code(Picture), "not_allowed_remotely");
	EXPECT_EQ(Message(Picture), "'image_path' may not be given over the agent connection: no paths, folders, URLs or keys.");
	// A harmless tool in the same scope still answers, so the refusal above does not come from the
	// remote scope as such.
	EXPECT_EQ(Code(Run(TEXT("list_collections"), "{}", ETeskuScope::Remote)), "<ok>");
}
