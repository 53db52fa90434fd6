/*
 * Adds Tesku's rows to the details of static mesh assets, components and actors, and a Tesku tab
 * to the Static Mesh editor. RegisterDetailsCustomizations saves the layout delegate of each
 * wrapped class and registers one that builds the saved layout and hands it to
 * FTeskuAssetDetailsCustomization, which runs it first and then appends its own category.
 * UnregisterDetailsCustomizations puts the saved delegates back, so the two calls must be paired.
 * The registration flag, the saved delegates and the editor-opened handle are shared by the
 * functions here, with no locking.
 */
#include "Integration/TeskuAssetDetailsCustomization.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "DetailCategoryBuilder.h"
#include "DetailLayoutBuilder.h"
#include "DetailWidgetRow.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "GameFramework/Actor.h"
#include "IStaticMeshEditor.h"
#include "Looks/TeskuLookOps.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "StaticMeshEditorModule.h"
#include "Templates/Casts.h"
#include "Styling/AppStyle.h"
#include "TeskuAssetUserData.h"
#include "TeskuBlueprintLibrary.h"
#include "TeskuLog.h"
#include "TeskuLooks.h"
#include "TimerManager.h"
#include "UI/Windows/STeskuSimInfo.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "TeskuAssetDetails"

namespace Tesku::Private::AssetDetails
{
	const FName PropertyEditorName(TEXT("PropertyEditor"));
	const FName StaticMeshEditorName(TEXT("StaticMeshEditor"));
	const FName CategoryName(TEXT("Tesku"));
	const FName StaticMeshEditorTabId(TEXT("TeskuStaticMeshEditorSimInfo"));
	constexpr float ValueWidth = 260.0f;

	// Set only once the property editor module was found, so a call made too early can be
	// repeated.
	bool GRegistered = false;
	// The delegate each wrapped class had before, unbound when it had none. The keys also serve as
	// the list of wrapped classes.
	TMap<FName, FOnGetDetailCustomizationInstance> GSavedLayouts;
	FDelegateHandle GEditorOpenedHandle;

	const TCHAR* const WrappedClasses[] = {TEXT("StaticMeshActor"), TEXT("StaticMeshComponent"), TEXT("StaticMesh")};
	// OrderTeskuCategory looks each name up and skips those a view lacks, so both spellings of the
	// mesh category can stand here.
	const TCHAR* const EngineCategories[] = {TEXT("Transform"), TEXT("StaticMesh"), TEXT("Static Mesh"), TEXT("Materials"), TEXT("Material Slots")};

	FSlateFontInfo Font() { return FAppStyle::GetFontStyle(TEXT("PropertyWindow.NormalFont")); }

	FString TermText(const FTeskuTerm& Term) { return Term.IsSet() ? Term.Value : FString(TEXT("-")); }

	FString JoinedOrDash(const TArray<FString>& Items) { return Items.IsEmpty() ? FString(TEXT("-")) : FString::Join(Items, TEXT(", ")); }

	FString SimulationText(ETeskuSimReadyLevel Level)
	{
		switch (Level)
		{
		case ETeskuSimReadyLevel::CollidersOnly: return TEXT("Colliders only (blocks, does not move)");
		case ETeskuSimReadyLevel::SimReady: return TEXT("Sim ready (rigid body and colliders)");
		// Takes VisualOnly and also any level without a case of its own.
		default: return TEXT("Visual only (no physics authored)");
		}
	}

	FString MaterialName(const FTeskuMaterialInfo& Material)
	{
		// The material class is preferred and the substrate is the fallback. Class "wood" with
		// finish "matte" gives "wood (matte)". TeskuDetailRows drops a name that comes out empty.
		FString Name = Material.MaterialClass.IsSet() ? Material.MaterialClass.Value : Material.Substrate.Value;
		if (Material.Finish.IsSet()) { Name += FString::Printf(TEXT(" (%s)"), *Material.Finish.Value); }
		return Name;
	}

	/** The mesh a details view is about, and the component when an actor or a component is shown. */
	bool MeshAndComponent(UObject* Object, UStaticMesh*& OutMesh, UStaticMeshComponent*& OutComponent)
	{
		// Both outputs are cleared first, so a caller never sees stale pointers. For a mesh asset
		// the component stays null, which is how AddLooksRow knows to offer the mesh's default
		// look instead of one actor's.
		OutMesh = nullptr;
		OutComponent = nullptr;
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
		{
			OutMesh = Mesh;
			return true;
		}
		if (UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Object)) { OutComponent = Component; }
		else if (const AActor* Actor = Cast<AActor>(Object)) { OutComponent = Actor->FindComponentByClass<UStaticMeshComponent>(); }
		if (!OutComponent) { return false; }
		// A component with no mesh assigned returns false although OutComponent is set, so the
		// result must be tested before either output is used.
		OutMesh = OutComponent->GetStaticMesh();
		return OutMesh != nullptr;
	}

	TSharedRef<SWidget> Label(const FText& Text, const FText& Tooltip = FText::GetEmpty())
	{
		return SNew(STextBlock).Text(Text).ToolTipText(Tooltip).Font(Font());
	}

	FString CurrentLook(const TWeakObjectPtr<UStaticMeshComponent>& Component, const TWeakObjectPtr<UStaticMesh>& Mesh)
	{
		// A live component answers for itself. Otherwise the mesh's record gives the default look,
		// and a missing record or an empty ActiveLook counts as the original look.
		if (const UStaticMeshComponent* Alive = Component.Get()) { return UTeskuLooksLibrary::GetActiveTeskuLook(Alive); }
		const UTeskuAssetUserData* Record = Mesh.IsValid() ? UTeskuBlueprintLibrary::GetTeskuData(Mesh.Get()) : nullptr;
		return Record && !Record->ActiveLook.IsEmpty() ? Record->ActiveLook : UTeskuLooksLibrary::OriginalLook;
	}

	void ChooseLook(const TWeakObjectPtr<UStaticMeshComponent>& Component, const TWeakObjectPtr<UStaticMesh>& Mesh, const FString& Look)
	{
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("look"), Look);
		// The target follows what is shown: with an owning actor the command changes that actor,
		// otherwise it names the mesh asset. A component without an owner therefore also falls
		// through to the asset.
		const AActor* Owner = Component.IsValid() ? Component->GetOwner() : nullptr;
		if (Owner) { Params->SetArrayField(TEXT("actors"), {MakeShared<FJsonValueString>(Owner->GetPathName())}); }
		else if (const UStaticMesh* Alive = Mesh.Get()) { Params->SetStringField(TEXT("asset_path"), Alive->GetPathName()); }
		FTeskuCommandRegistry::Get().Execute(FName(TEXT("set_look")), Params, ETeskuScope::Local, 120.0);
	}

	void AddLooksRow(IDetailCategoryBuilder& Category, UStaticMesh* Mesh, UStaticMeshComponent* Component)
	{
		// The lambdas below live as long as the widget, which can outlast the mesh or the
		// component, so they hold weak pointers and resolve them on each call.
		const TWeakObjectPtr<UStaticMesh> WeakMesh(Mesh);
		const TWeakObjectPtr<UStaticMeshComponent> WeakComponent(Component);
		const bool bActor = Component != nullptr;
		Category.AddCustomRow(LOCTEXT("Looks", "Looks"))
			.NameContent()[Label(bActor ? LOCTEXT("ActorLook", "Look") : LOCTEXT("AssetLook", "Default look"),
				bActor ? LOCTEXT("ActorLookTip", "The look this actor shows (its own override)")
					   : LOCTEXT("AssetLookTip", "The look every actor of this mesh shows unless it has its own"))]
			.ValueContent()
			.MinDesiredWidth(ValueWidth)
			[
				TeskuUi::Tag(SNew(SComboButton)
					.OnGetMenuContent_Lambda([WeakMesh, WeakComponent]
						{
							// Built each time the button is opened, so the menu lists the looks
							// the mesh has at that moment. The true argument closes the menu after
							// a choice.
							FMenuBuilder Menu(true);
							for (const FString& Look : FTeskuLookOps::Names(WeakMesh.Get()))
							{
								// Look is captured by value because the entry's actions run long
								// after this loop has ended. The check mark ignores case, so "Oak"
								// and "oak" count as the same look.
								Menu.AddMenuEntry(FText::FromString(Look), FText::GetEmpty(), FSlateIcon(),
									FUIAction(FExecuteAction::CreateLambda([WeakMesh, WeakComponent, Look] { ChooseLook(WeakComponent, WeakMesh, Look); }),
										FCanExecuteAction(),
										FIsActionChecked::CreateLambda([WeakMesh, WeakComponent, Look]
											{ return CurrentLook(WeakComponent, WeakMesh).Equals(Look, ESearchCase::IgnoreCase); })),
									NAME_None, EUserInterfaceActionType::RadioButton);
							}
							return Menu.MakeWidget();
						})
					.ButtonContent()
					[
						SNew(STextBlock).Font(Font()).Text_Lambda([WeakMesh, WeakComponent] { return FText::FromString(CurrentLook(WeakComponent, WeakMesh)); })
					], TEXT("Details.Look"))
			];
	}

	TSharedRef<SDockTab> SpawnStaticMeshEditorTab(const TWeakObjectPtr<UStaticMesh>& Mesh)
	{
		return SNew(SDockTab).Label(LOCTEXT("StaticMeshEditorTab", "Tesku"))
			[
				SNew(SScrollBox) + SScrollBox::Slot().Padding(FMargin(8.0f))[SNew(STeskuSimInfo).Asset(TWeakObjectPtr<UObject>(Mesh.Get()))]
			];
	}

	void HandleStaticMeshEditorOpened(TWeakPtr<IStaticMeshEditor> WeakEditor)
	{
		const TSharedPtr<IStaticMeshEditor> Editor = WeakEditor.Pin();
		// A mesh without the record gets no tab. An editor with a null mesh leaves here too, since
		// FindUserData returns null for null.
		if (!Editor.IsValid() || !FindUserData(Editor->GetStaticMesh())) { return; }
		const TWeakObjectPtr<UStaticMesh> Mesh(Editor->GetStaticMesh());
		// The spawner is registered when the editor announces its tab manager, because the tab id
		// must be known there before TryInvokeTab can open it. The mesh is captured weakly so that
		// the delegate does not keep it alive.
		Editor->OnRegisterTabSpawners().AddLambda([Mesh](const TSharedRef<FTabManager>& TabManager)
			{
				TabManager->RegisterTabSpawner(StaticMeshEditorTabId, FOnSpawnTab::CreateLambda([Mesh](const FSpawnTabArgs&) { return SpawnStaticMeshEditorTab(Mesh); }))
					.SetDisplayName(LOCTEXT("StaticMeshEditorTab", "Tesku"))
					.SetTooltipText(LOCTEXT("StaticMeshEditorTabTip", "What Tesku knows about this mesh: materials, size, mass, density, friction, collision"))
					.SetIcon(FSlateIcon(FTeskuStyle::GetStyleSetName(), TEXT("Tesku.TabIcon")));
			});
		// Removes the same id that was registered above, so the spawner goes away together with
		// the editor's own.
		Editor->OnUnregisterTabSpawners().AddLambda([](const TSharedRef<FTabManager>& TabManager) { TabManager->UnregisterTabSpawner(StaticMeshEditorTabId); });
		if (!GEditor) { return; }
		// The editor's own tabs are laid out first; the Tesku tab comes to the front after them.
		GEditor->GetTimerManager()->SetTimerForNextTick([WeakEditor]
			{
				// The editor may be closed before the next tick, so it is pinned again here
				// instead of being kept alive by the lambda.
				const TSharedPtr<IStaticMeshEditor> Open = WeakEditor.Pin();
				if (Open.IsValid() && Open->GetTabManager().IsValid()) { Open->GetTabManager()->TryInvokeTab(StaticMeshEditorTabId); }
			});
	}
}

// Tries the object as a mesh, a component and an actor in turn; null or any other type gives null.
// The const_cast is there because GetTeskuData is passed a non-const mesh.
UTeskuAssetUserData* FindUserData(const UObject* Object)
{
	if (const UStaticMesh* Mesh = Cast<UStaticMesh>(Object)) { return UTeskuBlueprintLibrary::GetTeskuData(const_cast<UStaticMesh*>(Mesh)); }
	if (const UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Object)) { return UTeskuBlueprintLibrary::GetTeskuDataOfComponent(Component); }
	if (const AActor* Actor = Cast<AActor>(Object)) { return UTeskuBlueprintLibrary::GetTeskuDataOfActor(Actor); }
	return nullptr;
}

TArray<FName> WrappedDetailClasses()
{
	TArray<FName> Names;
	// Empty before registration and again after UnregisterDetailsCustomizations, which clears the
	// map.
	Tesku::Private::AssetDetails::GSavedLayouts.GetKeys(Names);
	return Names;
}

void RegisterDetailsCustomizations()
{
	using namespace Tesku::Private::AssetDetails;
	if (GRegistered) { return; }
	FPropertyEditorModule* PropertyEditor = FModuleManager::GetModulePtr<FPropertyEditorModule>(PropertyEditorName);
	// Returns before GRegistered is set, so registration can still succeed later, once the module
	// is loaded.
	if (!PropertyEditor) { return; }
	GRegistered = true;
	for (const TCHAR* ClassName : WrappedClasses)
	{
		const FName Name(ClassName);
		const FDetailLayoutCallback* Engine = PropertyEditor->GetClassNameToDetailLayoutNameMap().Find(Name);
		// Copied by value, because registering our layout under the same name below replaces the
		// map entry that Engine points to. Reading through Engine after that could give our own
		// delegate, which would then wrap itself.
		const FOnGetDetailCustomizationInstance Saved = Engine ? Engine->DetailLayoutDelegate : FOnGetDetailCustomizationInstance();
		// An unbound delegate is stored as well, so that unregistering still removes our layout
		// from a class that had none.
		GSavedLayouts.Add(Name, Saved);
		// Runs for each new details view. It makes a fresh inner layout each time, so views do not
		// share one, and Held stays null when there was nothing to wrap.
		PropertyEditor->RegisterCustomClassLayout(Name, FOnGetDetailCustomizationInstance::CreateLambda([Saved]() -> TSharedRef<IDetailCustomization>
			{
				TSharedPtr<IDetailCustomization> Held;
				if (Saved.IsBound()) { Held = Saved.Execute(); }
				return MakeShared<FTeskuAssetDetailsCustomization>(Held);
			}));
		UE_LOG(LogTesku, Verbose, TEXT("Details: Tesku category on %s (%s)"), ClassName, Saved.IsBound() ? TEXT("after the engine's layout") : TEXT("no engine layout"));
	}
	// Makes the property editor refresh its open views, which would otherwise keep the layouts
	// they were built with.
	PropertyEditor->NotifyCustomizationModuleChanged();
	// GetModuleChecked asserts on a module that is not loaded, hence the test. When it is skipped
	// the handle stays invalid and unregistering has nothing to remove.
	if (FModuleManager::Get().IsModuleLoaded(StaticMeshEditorName))
	{
		GEditorOpenedHandle = FModuleManager::GetModuleChecked<IStaticMeshEditorModule>(StaticMeshEditorName).OnStaticMeshEditorOpened().AddStatic(&HandleStaticMeshEditorOpened);
	}
}

void UnregisterDetailsCustomizations()
{
	using namespace Tesku::Private::AssetDetails;
	if (!GRegistered) { return; }
	GRegistered = false;
	// The property editor may already be unloaded during shutdown. The layouts are then left
	// alone, but the state below is still cleared.
	if (FPropertyEditorModule* PropertyEditor = FModuleManager::GetModulePtr<FPropertyEditorModule>(PropertyEditorName))
	{
		for (const TPair<FName, FOnGetDetailCustomizationInstance>& Saved : GSavedLayouts)
		{
			// Our layout is removed first and the saved one then registered under the same name. A
			// class with an unbound delegate ends with no custom layout, as it began.
			PropertyEditor->UnregisterCustomClassLayout(Saved.Key);
			if (Saved.Value.IsBound()) { PropertyEditor->RegisterCustomClassLayout(Saved.Key, Saved.Value); }
		}
	}
	GSavedLayouts.Empty();
	if (GEditorOpenedHandle.IsValid() && FModuleManager::Get().IsModuleLoaded(StaticMeshEditorName))
	{
		FModuleManager::GetModuleChecked<IStaticMeshEditorModule>(StaticMeshEditorName).OnStaticMeshEditorOpened().Remove(GEditorOpenedHandle);
	}
	GEditorOpenedHandle.Reset();
}

// Some rows are always present and show "-" when their value is missing, while others are left
// out. Mesh may be null; only the last row uses it.
TArray<FTeskuDetailRow> TeskuDetailRows(const UTeskuAssetUserData& Record, const UStaticMesh* Mesh)
{
	using namespace Tesku::Private::AssetDetails;
	TArray<FTeskuDetailRow> Rows;
	Rows.Add({LOCTEXT("Name", "Name"), Record.DisplayName});
	if (!Record.DescriptionShort.IsEmpty()) { Rows.Add({LOCTEXT("Description", "Description"), Record.DescriptionShort}); }
	Rows.Add({LOCTEXT("Minted", "Minted"), Record.bMinted ? FString(TEXT("Yes")) : FString(TEXT("No: basic package, no physics or real-world scale yet"))});
	Rows.Add({LOCTEXT("SimReady", "Simulation"), SimulationText(Record.SimReadyLevel)});
	// Each half is filled in on its own, so a known category with no subcategory reads "furniture
	// / -".
	Rows.Add({LOCTEXT("Category", "Category"), FString::Printf(TEXT("%s / %s"), *TermText(Record.Category), *TermText(Record.Subcategory))});
	const FVector& Size = Record.DimensionsM;
	// The dimensions are in metres, so this is 0.1 mm. The row is left out only when no axis
	// exceeds it: (0.8, 0.6, 0.00005) is still shown, as "0.800 W x 0.600 D x 0.000 H", while all
	// zeros means no known size.
	const double Tiny = (double)1e-4f;
	if (FMath::Abs(Size.X) > Tiny || FMath::Abs(Size.Y) > Tiny || FMath::Abs(Size.Z) > Tiny)
	{
		Rows.Add({LOCTEXT("Size", "Size (m)"), FString::Printf(TEXT("%.3f W x %.3f D x %.3f H"), Size.X, Size.Y, Size.Z)});
	}
	TArray<FString> Materials;
	for (const FTeskuMaterialInfo& Material : Record.Materials)
	{
		const FString Name = MaterialName(Material);
		if (!Name.IsEmpty()) { Materials.Add(Name); }
	}
	Rows.Add({LOCTEXT("Materials", "Made of"), JoinedOrDash(Materials)});
	const FTeskuPhysicsInfo& Physics = Record.Physics;
	// A visual-only mesh gets these rows only if it has a density. Any other level shows them even
	// when the density is zero.
	if (Record.SimReadyLevel != ETeskuSimReadyLevel::VisualOnly || Physics.DensityKgM3 > 0.0f)
	{
		// Zero or less means unknown and gives "-". A hollow object with density 700 reads "700
		// kg/m3 (hollow)".
		const FString Density = Physics.DensityKgM3 > 0.0f
			? FString::Printf(TEXT("%.0f kg/m3%s"), (double)Physics.DensityKgM3, Physics.bHollow ? TEXT(" (hollow)") : TEXT(""))
			: FString(TEXT("-"));
		Rows.Add({LOCTEXT("Density", "Density"), Density});
		Rows.Add({LOCTEXT("Mass", "Mass"),
			FString::Printf(TEXT("%.2f kg in Unreal (authored %.2f kg)"), (double)Physics.EstimatedMassKg, (double)Physics.AuthoredMassKg)});
		Rows.Add({LOCTEXT("Friction", "Friction"), FString::Printf(TEXT("static %.2f, dynamic %.2f, restitution %.2f"), (double)Physics.StaticFriction,
														(double)Physics.DynamicFriction, (double)Physics.Restitution)});
	}
	if (!Record.Placements.IsEmpty())
	{
		TArray<FString> Places;
		for (const FTeskuTerm& Place : Record.Placements) { Places.Add(Place.Value); }
		Rows.Add({LOCTEXT("Placements", "Usually found"), FString::Join(Places, TEXT(", "))});
	}
	Rows.Add({LOCTEXT("Tags", "Tags"), JoinedOrDash(Record.Tags)});
	Rows.Add({LOCTEXT("AssetId", "Tesku asset id"), Record.AssetId});
	// The flag decides whether the row appears; set without any reasons, it shows "-".
	if (Record.bNeedsReview) { Rows.Add({LOCTEXT("Review", "Needs review"), JoinedOrDash(Record.ReviewReasons)}); }
	Rows.Add({LOCTEXT("Mesh", "Static Mesh"), Mesh ? Mesh->GetPathName() : FString(TEXT("-"))});
	return Rows;
}

void OrderTeskuCategory(const TMap<FName, IDetailCategoryBuilder*>& Categories)
{
	using namespace Tesku::Private::AssetDetails;
	// Optional rather than a start value such as 0, because a sort order may itself be zero or
	// negative.
	TOptional<int32> Last;
	for (const TCHAR* Name : EngineCategories)
	{
		if (IDetailCategoryBuilder* const* Found = Categories.Find(FName(Name)))
		{
			// Keeps the highest order among the engine categories found, whatever sequence the
			// names are listed in.
			Last = Last.IsSet() ? FMath::Max(*Last, (*Found)->GetSortOrder()) : (*Found)->GetSortOrder();
		}
	}
	IDetailCategoryBuilder* const* Tesku = Categories.Find(CategoryName);
	// With no engine category to follow, or no Tesku category in this view, the order stays as it
	// is.
	if (!Last.IsSet() || !Tesku) { return; }
	for (const TPair<FName, IDetailCategoryBuilder*>& Category : Categories)
	{
		// Opens a gap of one behind the last engine category and keeps the others in sequence.
		// With Transform 1, Materials 4, Physics 5 and Rendering 6, Last is 4: Physics moves to 6,
		// Rendering to 7, and Tesku takes 5.
		if (Category.Value != *Tesku && Category.Value->GetSortOrder() > *Last) { Category.Value->SetSortOrder(Category.Value->GetSortOrder() + 1); }
	}
	(*Tesku)->SetSortOrder(*Last + 1);
}

void FTeskuAssetDetailsCustomization::CustomizeDetails(IDetailLayoutBuilder& DetailBuilder)
{
	using namespace Tesku::Private::AssetDetails;
	// The engine's rows and categories are always there; the category only adds to them.
	if (Held.IsValid()) { Held->CustomizeDetails(DetailBuilder); }
	TArray<TWeakObjectPtr<UObject>> Objects;
	DetailBuilder.GetObjectsBeingCustomized(Objects);
	// With several objects selected only the wrapped layout is shown, because the rows describe a
	// single record.
	if (Objects.Num() != 1 || !Objects[0].IsValid()) { return; }
	UStaticMesh* Mesh = nullptr;
	UStaticMeshComponent* Component = nullptr;
	if (!MeshAndComponent(Objects[0].Get(), Mesh, Component)) { return; }
	// Checked before EditCategory, so that meshes without the record do not get an empty Tesku
	// category.
	const UTeskuAssetUserData* Record = UTeskuBlueprintLibrary::GetTeskuData(Mesh);
	if (!Record) { return; }

	IDetailCategoryBuilder& Category = DetailBuilder.EditCategory(CategoryName, LOCTEXT("Tesku", "Tesku"));
	// Passed as a callback because placing Tesku needs the sort orders of the view's other
	// categories, not just its own.
	DetailBuilder.SortCategories(&OrderTeskuCategory);
	for (const FTeskuDetailRow& Row : TeskuDetailRows(*Record, Mesh))
	{
		Category.AddCustomRow(Row.Label)
			.NameContent()[Label(Row.Label)]
			.ValueContent()
			.MinDesiredWidth(ValueWidth)[SNew(STextBlock).Text(FText::FromString(Row.Value)).AutoWrapText(true).Font(Font())];
	}
	// Component is null when the mesh asset itself is shown, and the row then sets the default
	// look.
	if (!Record->Looks.IsEmpty()) { AddLooksRow(Category, Mesh, Component); }
	Category.AddCustomRow(LOCTEXT("SimInfo", "Sim info")).WholeRowContent()[SNew(STeskuSimInfo).bCompact(true)];
}

#undef LOCTEXT_NAMESPACE
