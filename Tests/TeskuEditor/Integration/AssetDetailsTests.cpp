// The Tesku category of the details: wrapping the engine's layouts and putting them back, the rows
// of a record, where the category stands, the looks row and its command, and the Static Mesh
// editor's Tesku tab.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "DetailCategoryBuilder.h"
#include "DetailLayoutBuilder.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "IDetailsView.h"
#include "IStaticMeshEditor.h"
#include "Integration/TeskuAssetDetailsCustomization.h"
#include "Modules/ModuleManager.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "PropertyEditorModule.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "TempFolder.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "Testing/StaticMeshEditorTesting.h"
#include "Types/TagMetaData.h"
#include "UI/Kit/TeskuStyle.h"
#include "UObject/Package.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	/** Stands for the engine's own layout: its categories, and how often it was made. */
	class FFakeEngineLayout : public IDetailCustomization
	{
	public:
		// Counts runs of the factory, not of CustomizeDetails. It is static because each run makes
		// a new instance, so its value outlives a test and SetUp has to set it back to 0.
		static inline int32 Made = 0;
		// Read when a layout is built, so a test can assign another list between two calls of
		// Details and the next view is built from the new one.
		static inline TArray<FName> Categories;
		using IDetailCustomization::CustomizeDetails;
		// Editing a category adds it to the layout, so the order of Categories is the order into
		// which the Tesku category has to fit itself.
		void CustomizeDetails(IDetailLayoutBuilder& Builder) override
		{
			for (const FName& Name : Categories) { Builder.EditCategory(Name); }
		}
	};

	// Boots a headless editor with Slate for each test, with a fake engine layout on
	// StaticMeshActor and a set_look command that records its parameters in Calls. The tests call
	// RegisterDetailsCustomizations themselves, so each decides when the wrapping happens and can
	// look at the state before it.
	class FTeskuAssetDetailsTest : public testing::Test
	{
	protected:
		// The order matters: the project folder is set before the editor boots, Slate exists
		// before the style and the widgets, and the fake layout is in place before a test
		// registers the wrapping, which has to find it there to hold it.
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
			FSlateApplication::Create();
			FTeskuStyle::Create();
			FFakeEngineLayout::Made = 0;
			FFakeEngineLayout::Categories = {TEXT("Transform"), TEXT("StaticMesh"), TEXT("Materials"), TEXT("Physics"), TEXT("Collision")};
			// StaticMeshComponent and StaticMesh get no layout here. The first test relies on that
			// to see a class wrapped around nothing and its entry gone after unregistering.
			PropertyEditor().RegisterCustomClassLayout(TEXT("StaticMeshActor"), FOnGetDetailCustomizationInstance::CreateLambda([]
				{
					++FFakeEngineLayout::Made;
					return StaticCastSharedRef<IDetailCustomization>(MakeShared<FFakeEngineLayout>());
				}));
			FTeskuCommandRegistry::Get().Reset();
			// The registry was emptied just before, so choosing a look ends in this handler, which
			// changes no mesh and answers with an empty object.
			FTeskuCommandBuilder(TEXT("set_look"))
				.Params(FTeskuSchema::AnyObject(TEXT("any")))
				.Handler([this](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
					{
						FString Text;
						// Condensed output has no spaces or line breaks, so a call can be compared
						// as one exact string. The comparison also pins the order of the fields.
						FJsonSerializer::Serialize(Params.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
						Calls.push_back(Utf8(Text));
						return MakeValue(MakeShared<FJsonObject>());
					})
				.Register();
		}

		// Undoes SetUp roughly in reverse: layouts, windows, commands, style, Slate, editor, and
		// then the packages and the project folder.
		void TearDown() override
		{
			UnregisterDetailsCustomizations();
			// Unregistering puts the fake factory back for StaticMeshActor, so it still has to be
			// removed by name.
			for (const TCHAR* Name : {TEXT("StaticMeshActor"), TEXT("StaticMeshComponent"), TEXT("StaticMesh")}) { PropertyEditor().UnregisterCustomClassLayout(Name); }
			// The windows hold the detail views, so they are released while the style and the
			// Slate application still exist.
			Windows.Empty();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			UE::Editor::Shutdown();
			UE::Testing::UnloadPackages();
			UE::Testing::ResetInMemoryPackages();
			UE::Testing::ResetProjectDir();
		}

		static FPropertyEditorModule& PropertyEditor() { return FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")); }

		// Each mesh gets a package of its own name, so SM_Barrel has the path
		// /Game/Tesku/T/SM_Barrel.SM_Barrel, which the expected calls spell out. RF_Standalone
		// keeps it from garbage collection though nothing refers to it. Use a name once per test:
		// NewObject with a taken name and outer rebuilds the existing object.
		static UStaticMesh* Mesh(const TCHAR* Name, bool bRecord = true)
		{
			UStaticMesh* Made = NewObject<UStaticMesh>(CreatePackage(*(FString(TEXT("/Game/Tesku/T/")) + Name)), Name, RF_Public | RF_Standalone);
			if (bRecord) { Made->AddAssetUserData(NewObject<UTeskuAssetUserData>(Made, NAME_None, RF_Public)); }
			return Made;
		}

		// Goes through FindUserData, itself under test, and gives null for a mesh made with
		// bRecord false.
		static UTeskuAssetUserData* RecordOf(UStaticMesh* Of) { return FindUserData(Of); }

		// Needs a mesh with a record, since the result of RecordOf is used unchecked. Looks are
		// appended, while Active replaces the earlier value and is stored exactly as written,
		// whether or not it matches a look's name.
		static void AddLooks(UStaticMesh* Of, std::vector<const char*> Names, const TCHAR* Active = TEXT(""))
		{
			for (const char* Name : Names)
			{
				FTeskuLook Look;
				Look.Name = UTF8_TO_TCHAR(Name);
				RecordOf(Of)->Looks.Add(Look);
			}
			RecordOf(Of)->ActiveLook = Active;
		}

		// A null mesh is allowed and gives an actor whose component shows nothing, which is how
		// the tests reach the case of an actor without an asset.
		AStaticMeshActor* Place(UStaticMesh* Shown)
		{
			AStaticMeshActor* Actor = GEditor->GetEditorWorldContext().World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
			Actor->GetStaticMeshComponent()->SetStaticMesh(Shown);
			return Actor;
		}

		/** The details of the object, laid out in a window. */
		TSharedRef<IDetailsView> Details(UObject* Object)
		{
			const TSharedRef<IDetailsView> View = PropertyEditor().CreateDetailView(FDetailsViewArgs());
			View->SetObject(Object);
			const TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(900.0, 1200.0))[View];
			FSlateApplication::Get().AddWindow(Window);
			// Arranged by hand because no frame runs here, and the searches and clicks that follow
			// need widgets that have been laid out.
			FSlateApplication::Get().ArrangeWindow(Window);
			// The returned view does not own its window, so the list keeps the window alive until
			// TearDown.
			Windows.Add(Window);
			return View;
		}

		// Keeps the order the layout reports, because the position of the Tesku category is what
		// the callers compare.
		static std::vector<std::string> CategoryNames(const TSharedRef<IDetailsView>& View)
		{
			TArray<FName> Names;
			View->GetLayoutForTesting()->GetCategoryNames(Names);
			std::vector<std::string> Out;
			for (const FName& Name : Names) { Out.push_back(Utf8(Name.ToString())); }
			return Out;
		}

		// Joins label and value with an equals sign, so an empty value ("Name=") can be told from
		// the dash shown for an unset one ("Tags=-").
		static std::vector<std::string> Labels(const TArray<FTeskuDetailRow>& Rows)
		{
			std::vector<std::string> Out;
			for (const FTeskuDetailRow& Row : Rows) { Out.push_back(Utf8(Row.Label.ToString()) + "=" + Utf8(Row.Value)); }
			return Out;
		}

		static TSharedPtr<SComboButton> LookCombo(const TSharedRef<IDetailsView>& View)
		{
			const TSharedPtr<SWidget> Found = FSlateTesting::FindByTag(View, TEXT("Tesku.Details.Look"));
			// The cast is not checked at run time, so the tag must stay on an SComboButton. Null
			// means that the view has no looks row.
			return Found.IsValid() ? StaticCastSharedPtr<SComboButton>(Found) : nullptr;
		}

		FTempFolder Project;
		TArray<TSharedRef<SWindow>> Windows;
		// One JSON text per run of set_look, in the order of the calls.
		std::vector<std::string> Calls;
	};
}

// Registers twice and unregisters once. A second wrapping would show in the list of class names,
// and also at the end, where the first wrapper would be left behind for StaticMesh instead of no
// entry.
TEST_F(FTeskuAssetDetailsTest, RegisteringWrapsTheThreeClassesOnceAndUnregisteringPutsTheEnginesBack)
{
	const FOnGetDetailCustomizationInstance Engine = PropertyEditor().GetClassNameToDetailLayoutNameMap().FindChecked(TEXT("StaticMeshActor")).DetailLayoutDelegate;
	RegisterDetailsCustomizations();
	RegisterDetailsCustomizations();
	EXPECT_EQ(WrappedDetailClasses(), (TArray<FName>{TEXT("StaticMeshActor"), TEXT("StaticMeshComponent"), TEXT("StaticMesh")}));
	// A reference into the module's own map, so it must not be used after the unregistering below
	// changes that map. The entry is looked up afresh there.
	const FDetailLayoutCallback& Wrapped = PropertyEditor().GetClassNameToDetailLayoutNameMap().FindChecked(TEXT("StaticMeshActor"));
	ASSERT_TRUE(Wrapped.DetailLayoutDelegate.IsBound());
	const TSharedRef<IDetailCustomization> Made = Wrapped.DetailLayoutDelegate.Execute();
	const TSharedPtr<FTeskuAssetDetailsCustomization> Tesku = StaticCastSharedRef<FTeskuAssetDetailsCustomization>(Made);
	EXPECT_TRUE(Tesku->GetHeld().IsValid());
	// The count goes from 0 to 1: running the wrapped factory ran the engine's factory once to
	// make the held layout.
	EXPECT_EQ(FFakeEngineLayout::Made, 1);
	// A class the engine had no layout for is wrapped around nothing.
	EXPECT_FALSE(StaticCastSharedRef<FTeskuAssetDetailsCustomization>(
		PropertyEditor().GetClassNameToDetailLayoutNameMap().FindChecked(TEXT("StaticMesh")).DetailLayoutDelegate.Execute())->GetHeld().IsValid());

	UnregisterDetailsCustomizations();
	EXPECT_TRUE(WrappedDetailClasses().IsEmpty());
	const FDetailLayoutCallback* Back = PropertyEditor().GetClassNameToDetailLayoutNameMap().Find(TEXT("StaticMeshActor"));
	ASSERT_NE(Back, nullptr);
	Back->DetailLayoutDelegate.Execute();
	EXPECT_EQ(FFakeEngineLayout::Made, 2) << "the engine's own factory again, unwrapped";
	// A class that had no engine layout loses its entry altogether; it is not left with an unbound
	// delegate.
	EXPECT_EQ(PropertyEditor().GetClassNameToDetailLayoutNameMap().Find(TEXT("StaticMesh")), nullptr);
	EXPECT_EQ(PropertyEditor().GetClassNameToDetailLayoutNameMap().Find(TEXT("StaticMeshComponent")), nullptr);
	(void)Engine;
}

// Follows the lookup from an actor to its component, to the mesh and to the record, with null
// expected wherever a link of that chain is absent.
TEST_F(FTeskuAssetDetailsTest, FindUserDataFollowsAssetsComponentsAndActors)
{
	UStaticMesh* WithRecord = Mesh(TEXT("SM_With"));
	UStaticMesh* Without = Mesh(TEXT("SM_Without"), false);
	AStaticMeshActor* Actor = Place(WithRecord);
	EXPECT_EQ(FindUserData(nullptr), nullptr);
	EXPECT_EQ(FindUserData(Without), nullptr);
	// Asserted first because the next two checks compare against this same call: if it gave null,
	// they would pass with null on both sides.
	ASSERT_NE(FindUserData(WithRecord), nullptr);
	EXPECT_EQ(FindUserData(Actor->GetStaticMeshComponent()), FindUserData(WithRecord));
	EXPECT_EQ(FindUserData(Actor), FindUserData(WithRecord));
	EXPECT_EQ(FindUserData(Place(nullptr)), nullptr);
	// The record is not a starting point of the lookup, even though it is what the lookup returns.
	EXPECT_EQ(FindUserData(RecordOf(WithRecord)), nullptr);
}

// Compares the full list of rows for each record, so a row too many, one left out or a changed
// order fails the case. Description, Size, Usually found and Needs review appear when they have
// something to say. Density, Mass and Friction appear for a simulation level or a density.
TEST_F(FTeskuAssetDetailsTest, TheRowsOfARecord)
{
	auto Term = [](const TCHAR* Value, const TCHAR* Token = TEXT(""))
	{
		FTeskuTerm Made;
		Made.Value = Value;
		Made.Token = Token;
		return Made;
	};
	auto Material = [&Term](const TCHAR* Class, const TCHAR* Substrate, const TCHAR* Finish)
	{
		FTeskuMaterialInfo Made;
		Made.MaterialClass = Term(Class);
		Made.Substrate = Term(Substrate);
		Made.Finish = Term(Finish);
		return Made;
	};
	UStaticMesh* Crate = Mesh(TEXT("SM_Crate"));
	// The mesh's path closes the expected list in all four cases, since TeskuDetailRows gets the
	// mesh as its own argument and not from the record.
	const std::string MeshRow = "Static Mesh=" + Utf8(Crate->GetPathName());
	struct FCase
	{
		const char* Name;
		// Changes a new record in place. Some of the functions capture Term and Material by
		// reference, so they must run before this test returns.
		TFunction<void(UTeskuAssetUserData&)> Fill;
		std::vector<std::string> Rows;
	};
	const FCase Cases[] = {
		{"an empty visual record", [](UTeskuAssetUserData&) {},
			{"Name=", "Minted=No: basic package, no physics or real-world scale yet", "Simulation=Visual only (no physics authored)", "Category=- / -",
				"Made of=-", "Tags=-", "Tesku asset id=", MeshRow}},
		{"visual with a density", [&](UTeskuAssetUserData& R)
			{
				R.DisplayName = TEXT("Crate");
				R.DescriptionShort = TEXT("A pine crate");
				R.bMinted = true;
				R.Category = Term(TEXT("Furniture"));
				// The value is empty but a token is set, and the row ends in "Furniture / " with
				// nothing after the slash. A term with neither shows a dash, as in the first case.
				R.Subcategory = Term(TEXT(""), TEXT("tok"));
				R.DimensionsM = FVector(0.5, 0.25, 1.0);
				// The record stays visual only, yet the density alone brings in the three physics
				// rows: 750 reads as "750 kg/m3" and the estimated 12.5 as "12.50 kg in Unreal".
				R.Physics.DensityKgM3 = 750.0f;
				R.Physics.EstimatedMassKg = 12.5f;
				R.Physics.AuthoredMassKg = 12.0f;
				R.Physics.StaticFriction = 0.6f;
				R.Physics.DynamicFriction = 0.45f;
				R.Physics.Restitution = 0.1f;
				// The first material shows its class with the finish in brackets, the second falls
				// back to its substrate, and the third, with nothing set, is skipped: "oak
				// (varnished), steel".
				R.Materials = {Material(TEXT("oak"), TEXT("wood"), TEXT("varnished")), Material(TEXT(""), TEXT("steel"), TEXT("")), Material(TEXT(""), TEXT(""), TEXT(""))};
				// Unlike an empty material, an empty placement keeps its place in the list, so the
				// row reads "floor, , shelf".
				R.Placements = {Term(TEXT("floor")), Term(TEXT("")), Term(TEXT("shelf"))};
				R.Tags = {TEXT("box"), TEXT("storage")};
				R.AssetId = TEXT("a1");
			},
			{"Name=Crate", "Description=A pine crate", "Minted=Yes", "Simulation=Visual only (no physics authored)", "Category=Furniture / ",
				"Size (m)=0.500 W x 0.250 D x 1.000 H", "Made of=oak (varnished), steel", "Density=750 kg/m3",
				"Mass=12.50 kg in Unreal (authored 12.00 kg)", "Friction=static 0.60, dynamic 0.45, restitution 0.10", "Usually found=floor, , shelf",
				"Tags=box, storage", "Tesku asset id=a1", MeshRow}},
		{"sim ready without a density, needing review without reasons", [](UTeskuAssetUserData& R)
			{
				R.SimReadyLevel = ETeskuSimReadyLevel::SimReady;
				// Sides of 0.05 mm, one of them negative, count as no size, so the expected rows
				// have no Size row. Without the tolerance it would read as zeros.
				R.DimensionsM = FVector(0.00005, -0.00005, 0.0);
				// The flag alone is enough for the row; without reasons it shows a dash.
				R.bNeedsReview = true;
			},
			{"Name=", "Minted=No: basic package, no physics or real-world scale yet", "Simulation=Sim ready (rigid body and colliders)", "Category=- / -",
				"Made of=-", "Density=-", "Mass=0.00 kg in Unreal (authored 0.00 kg)", "Friction=static 0.00, dynamic 0.00, restitution 0.00", "Tags=-",
				"Tesku asset id=", "Needs review=-", MeshRow}},
		{"a hollow collider-only body", [](UTeskuAssetUserData& R)
			{
				R.SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
				R.Physics.DensityKgM3 = 700.0f;
				// Adds "(hollow)" behind the density and leaves the other rows as they are.
				R.Physics.bHollow = true;
				R.bNeedsReview = true;
				R.ReviewReasons = {TEXT("scale"), TEXT("mass")};
			},
			{"Name=", "Minted=No: basic package, no physics or real-world scale yet", "Simulation=Colliders only (blocks, does not move)", "Category=- / -",
				"Made of=-", "Density=700 kg/m3 (hollow)", "Mass=0.00 kg in Unreal (authored 0.00 kg)", "Friction=static 0.00, dynamic 0.00, restitution 0.00",
				"Tags=-", "Tesku asset id=", "Needs review=scale, mass", MeshRow}},
	};
	for (const FCase& Case : Cases)
	{
		// A new record for each case, so no value carries over. It is not added to the mesh, which
		// shows that the rows come from the record passed in.
		UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Crate);
		Case.Fill(*Record);
		EXPECT_EQ(Labels(TeskuDetailRows(*Record, Crate)), Case.Rows) << Case.Name;
	}
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Crate);
	EXPECT_EQ(Labels(TeskuDetailRows(*Record, nullptr)).back(), "Static Mesh=-");
}

// With Transform, StaticMesh and Materials present, the Tesku category comes right after Materials
// and before Physics. With Physics and Collision alone it goes to the end.
TEST_F(FTeskuAssetDetailsTest, TheCategoryStandsAfterTheEnginesMeshCategories)
{
	RegisterDetailsCustomizations();
	UStaticMesh* Crate = Mesh(TEXT("SM_Crate"));
	EXPECT_EQ(CategoryNames(Details(Place(Crate))), (std::vector<std::string>{"Transform", "StaticMesh", "Materials", "Tesku", "Physics", "Collision"}));
	// Takes effect at the next Details call, because the fake layout reads the list while it is
	// being built.
	FFakeEngineLayout::Categories = {TEXT("Physics"), TEXT("Collision")};
	EXPECT_EQ(CategoryNames(Details(Place(Crate))), (std::vector<std::string>{"Physics", "Collision", "Tesku"}));
	// Without the record only the engine's layout shows.
	FFakeEngineLayout::Categories = {TEXT("Transform")};
	EXPECT_EQ(CategoryNames(Details(Place(Mesh(TEXT("SM_Plain"), false)))), (std::vector<std::string>{"Transform"}));
	EXPECT_EQ(CategoryNames(Details(Place(nullptr))), (std::vector<std::string>{"Transform"}));
}

// The same row acts on two targets: on the asset it is labelled "Default look" and sends
// asset_path, on an actor it is labelled "Look" and sends a list of actors.
TEST_F(FTeskuAssetDetailsTest, TheLooksRowOnAnActorAndOnTheAsset)
{
	RegisterDetailsCustomizations();
	UStaticMesh* Barrel = Mesh(TEXT("SM_Barrel"));
	// The active look is lower case while the look itself is named Steel. The button is searched
	// for the text as stored.
	AddLooks(Barrel, {"Oak", "Steel"}, TEXT("steel"));
	AStaticMeshActor* Actor = Place(Barrel);

	const TSharedRef<IDetailsView> OnAsset = Details(Barrel);
	const TSharedPtr<SComboButton> AssetCombo = LookCombo(OnAsset);
	ASSERT_TRUE(AssetCombo.IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(OnAsset, TEXT("Default look")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(AssetCombo.ToSharedRef(), TEXT("steel")).IsValid());
	const TSharedPtr<SWidget> Menu = FSlateControlTesting::OpenComboButton(AssetCombo.ToSharedRef());
	ASSERT_TRUE(Menu.IsValid());
	// Two looks were added but three entries are expected: the menu also offers Original, which is
	// not in the record's list.
	for (const TCHAR* Look : {TEXT("Original"), TEXT("Oak"), TEXT("Steel")}) { EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(Menu, Look).IsValid()) << Utf8(Look); }
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Oak"))) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Calls, (std::vector<std::string>{R"({"look":"Oak","asset_path":"/Game/Tesku/T/SM_Barrel.SM_Barrel"})"}));

	const TSharedRef<IDetailsView> OnActor = Details(Actor);
	const TSharedPtr<SComboButton> ActorCombo = LookCombo(OnActor);
	ASSERT_TRUE(ActorCombo.IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(OnActor, TEXT("Look")).IsValid());
	// The actor's button reads Original although the asset's active look is steel, so the two rows
	// do not read the same state.
	EXPECT_TRUE(FSlateTesting::FindText(ActorCombo.ToSharedRef(), TEXT("Original")).IsValid());
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(FSlateControlTesting::OpenComboButton(ActorCombo.ToSharedRef()), TEXT("Original")));
	// Asserted before the second call is read, since indexing a shorter vector is undefined.
	ASSERT_EQ(Calls.size(), 2u);
	EXPECT_EQ(Calls[1], "{\"look\":\"Original\",\"actors\":[\"" + Utf8(Actor->GetPathName()) + "\"]}");

	// The menu opens with a search field above the looks; typing keeps the matching ones.
	const TSharedPtr<SWidget> Again = FSlateControlTesting::OpenComboButton(AssetCombo.ToSharedRef());
	ASSERT_TRUE(Again.IsValid());
	const TSharedPtr<SWidget> Search = FSlateTesting::FindFirstByType(Again.ToSharedRef(), TEXT("SSearchBox"));
	ASSERT_TRUE(Search.IsValid());
	ASSERT_TRUE(FSlateTesting::TypeText(Search.ToSharedRef(), TEXT("ste"))) << Utf8(FSlateTesting::GetLastRefusal());
	// One tick lets the menu apply the typed text before the visibility is read.
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(Again, TEXT("Steel"))->GetVisibility().IsVisible());
	// Filtering hides an entry and does not remove it. That is why the entry for Oak can still be
	// found and asked for its visibility.
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(Again, TEXT("Oak"))->GetVisibility().IsVisible());
	// Original does not contain "ste", so it is hidden too, and a hidden entry must refuse to be
	// invoked.
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Again, TEXT("Original")));
	FSlateApplication::Get().DismissAllMenus();

	// No looks: no looks row, the sim information still there.
	const TSharedRef<IDetailsView> Plain = Details(Mesh(TEXT("SM_Plain")));
	EXPECT_FALSE(LookCombo(Plain).IsValid());
	EXPECT_TRUE(FSlateTesting::FindFirstByType(Plain, TEXT("STeskuSimInfo")).IsValid());
}

// Opens one editor with a record and one without, and looks for the tab before and after a single
// pass of the loop. The first look must find nothing, because the tab is added on the next tick
// and not while the editor opens.
TEST_F(FTeskuAssetDetailsTest, TheStaticMeshEditorShowsTheTeskuTabOnTheNextTickForARecordOnly)
{
	FModuleManager::Get().LoadModule(TEXT("StaticMeshEditor"));
	RegisterDetailsCustomizations();
	const TSharedRef<IStaticMeshEditor> WithRecord = UE::Testing::OpenStaticMeshEditor(Mesh(TEXT("SM_Crate")));
	const TSharedRef<IStaticMeshEditor> Without = UE::Testing::OpenStaticMeshEditor(Mesh(TEXT("SM_Plain"), false));
	// Has to match the id under which the tab is registered. With another id the checks for an
	// absent tab would pass for the wrong reason.
	const FName TabId(TEXT("TeskuStaticMeshEditorSimInfo"));
	EXPECT_FALSE(WithRecord->GetTabManager()->FindExistingLiveTab(TabId).IsValid());
	UE::Testing::PumpOnce();
	const TSharedPtr<SDockTab> Tab = WithRecord->GetTabManager()->FindExistingLiveTab(TabId);
	ASSERT_TRUE(Tab.IsValid());
	EXPECT_EQ(Utf8(Tab->GetTabLabel().ToString()), "Tesku");
	// This editor went through the same pass, so the tab is absent for want of a record and not
	// for want of a tick.
	EXPECT_FALSE(Without->GetTabManager()->FindExistingLiveTab(TabId).IsValid());
	UE::Testing::CloseStaticMeshEditor(WithRecord);
	UE::Testing::CloseStaticMeshEditor(Without);

	// Unregistered, a new editor gets no tab.
	UnregisterDetailsCustomizations();
	const TSharedRef<IStaticMeshEditor> Later = UE::Testing::OpenStaticMeshEditor(Mesh(TEXT("SM_Later")));
	// The pass is needed for the check to mean anything: before a tick even a registered editor
	// has no tab.
	UE::Testing::PumpOnce();
	EXPECT_FALSE(Later->GetTabManager()->FindExistingLiveTab(TabId).IsValid());
	UE::Testing::CloseStaticMeshEditor(Later);
}
