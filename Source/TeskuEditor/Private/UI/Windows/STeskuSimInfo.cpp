/*
 * Shows one asset's sim-ready information and starts the two commands that refresh it. Every
 * refresh goes through Rebuild, which updates the status line from the followed job, runs
 * sim_info, keeps the first Tesku object of the answer in Current and redraws Body from it.
 * Selection changes, job changes and button presses lead there, so no row is ever patched on its
 * own. The button handlers read their target from Current and pass it to RunCommand, which keeps
 * the new job's id for later refreshes to follow.
 */
#include "UI/Windows/STeskuSimInfo.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Selection.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "TeskuError.h"
#include "TeskuJsonRead.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UObject/Object.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "STeskuSimInfo"

namespace Tesku::Private::SimInfoView
{
	// Passed with both the sim_info run of a refresh and the command behind a button.
	constexpr double CommandTimeoutSeconds = 120.0;

	// The answer is read field by field with its JSON type checked: a field of another type reads as
	// missing, so a malformed answer leaves rows out instead of showing converted values.
	TSharedPtr<FJsonObject> ObjectOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::ObjectField(Object, Name); }

	// These readers are chained on results that may be null, such as a missing "identity", so the
	// TeskuJsonRead functions behind them have to accept a null object.
	FString StringOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::String(Object, Name); }

	// A missing number reads as 0, which the size, mass, density and friction rows treat as
	// unknown and leave out.
	double NumberOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Number(Object, Name).Get(0.0); }

	// A missing flag reads as false, so an object without "tesku" is passed over and one without
	// "minted" counts as not minted.
	bool BoolOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Bool(Object, Name).Get(false); }

	TArray<TSharedPtr<FJsonValue>> ArrayOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Elements(Object, Name); }

	/** A term's value, or its token with spaces for underscores when the value is empty. */
	FString TermText(const TSharedPtr<FJsonObject>& Term)
	{
		const FString Value = StringOf(Term, TEXT("value"));
		// A token such as "painted_metal" with an empty value reads "painted metal".
		return Value.IsEmpty() ? StringOf(Term, TEXT("token")).Replace(TEXT("_"), TEXT(" ")) : Value;
	}

	// Joins the two levels as "Furniture > Chair". With only one of them present that one stands
	// alone without the separator, and with neither the text is empty and AddRow drops the row.
	FString CategoryText(const TSharedPtr<FJsonObject>& Taxonomy)
	{
		const FString Category = TermText(ObjectOf(Taxonomy, TEXT("category")));
		const FString Subcategory = TermText(ObjectOf(Taxonomy, TEXT("subcategory")));
		if (!Category.IsEmpty() && !Subcategory.IsEmpty()) { return FString::Printf(TEXT("%s > %s"), *Category, *Subcategory); }
		return Subcategory.IsEmpty() ? Category : Subcategory;
	}

	// Lists each material by its substrate, or by its material class when the substrate has no
	// text. Entries with neither add nothing, so the joined list has no empty places; equal names
	// are not merged.
	FString MaterialsText(const TSharedPtr<FJsonObject>& Info)
	{
		TArray<FString> Texts;
		for (const TSharedPtr<FJsonValue>& Entry : ArrayOf(Info, TEXT("materials")))
		{
			// An entry that is not a JSON object becomes null here, yields no text below and is
			// skipped.
			const TSharedPtr<FJsonObject> Material = Entry.IsValid() && Entry->Type == EJson::Object ? Entry->AsObject() : nullptr;
			FString Text = TermText(ObjectOf(Material, TEXT("substrate")));
			if (Text.IsEmpty()) { Text = TermText(ObjectOf(Material, TEXT("material_class"))); }
			if (!Text.IsEmpty()) { Texts.Add(Text); }
		}
		return FString::Join(Texts, TEXT(", "));
	}

	// Picks one unit from the largest side and uses it for all three, so the sides stay
	// comparable. Sides of 0.455, 0.302 and 0.201 have a largest below 1 and read "45.5 x 30.2 x
	// 20.1 cm"; with a largest side of 1.25 all three are in metres.
	FString SizeText(const TSharedPtr<FJsonObject>& Metres)
	{
		const double X = NumberOf(Metres, TEXT("x"));
		const double Y = NumberOf(Metres, TEXT("y"));
		const double Z = NumberOf(Metres, TEXT("z"));
		const double Largest = FMath::Max3(X, Y, Z);
		// Written as a negated comparison so that NaN is turned away too; a plain "<= 0.0" would
		// let it through.
		if (!(Largest > 0.0)) { return FString(); }
		const double Unit = Largest >= 1.0 ? 1.0 : 100.0;
		return FString::Printf(TEXT("%s x %s x %s %s"), *TeskuUi::Significant(X * Unit, 3), *TeskuUi::Significant(Y * Unit, 3), *TeskuUi::Significant(Z * Unit, 3),
			Largest >= 1.0 ? TEXT("m") : TEXT("cm"));
	}

	FString FrictionText(const TSharedPtr<FJsonObject>& Material)
	{
		const double Static = NumberOf(Material, TEXT("static_friction"));
		const double Dynamic = NumberOf(Material, TEXT("dynamic_friction"));
		// The row is dropped only when neither value is above 0. If just one is known, the other
		// is still printed, with the 0 that a missing field reads as.
		if (!(Static > 0.0) && !(Dynamic > 0.0)) { return FString(); }
		return FString::Printf(TEXT("%s static, %s dynamic"), *TeskuUi::Number(Static, 2, 2), *TeskuUi::Number(Dynamic, 2, 2));
	}

	/** The asset name of an object path: after the last "/" and before the last ".". */
	FString AssetNameOf(const FString& ObjectPath)
	{
		FString Name = ObjectPath;
		int32 Slash = INDEX_NONE;
		// The folder part goes first, so a dot in a folder name cannot be taken for the object
		// separator. "/Game/Props/Chair.Chair" becomes "Chair.Chair" here and "Chair" after the
		// second cut. An empty path stays empty.
		if (Name.FindLastChar(TEXT('/'), Slash)) { Name.RightChopInline(Slash + 1); }
		int32 Dot = INDEX_NONE;
		if (Name.FindLastChar(TEXT('.'), Dot)) { Name.LeftInline(Dot); }
		return Name;
	}

	/** "N element(s), trace"; without collision data, or with no element and no trace, that there is none. */
	FString CollisionText(const TSharedPtr<FJsonObject>& Collision)
	{
		const int64 Total = (int64)NumberOf(Collision, TEXT("total"));
		const FString Trace = StringOf(Collision, TEXT("trace")).Replace(TEXT("_"), TEXT(" "));
		// Either part is enough to describe the collision: a total of 3 with the trace
		// "use_default" reads "3 element(s), use default", and a trace is reported even with no
		// elements. The result is never empty, so the Collision row is present whenever an asset
		// is shown.
		if (Total <= 0 && Trace.IsEmpty()) { return TEXT("No collision"); }
		const FString Count = TeskuUi::Number((double)Total) + TEXT(" element(s)");
		return Trace.IsEmpty() ? Count : Count + TEXT(", ") + Trace;
	}

	// Empty when the reply carries no error object or its message is not a string.
	FString ErrorMessageOf(const FTeskuEnvelope& Envelope)
	{
		return StringOf(ObjectOf(Envelope.Body, TEXT("error")), TEXT("message"));
	}
}

STeskuSimInfo::~STeskuSimInfo()
{
	// SelectionHandle is set only when Construct found no asset to show, so it is checked before
	// it is removed.
	if (SelectionHandle.IsValid()) { USelection::SelectionChangedEvent.Remove(SelectionHandle); }
	if (JobsHandle.IsValid()) { FTeskuJobManager::Get().OnChanged.Remove(JobsHandle); }
}

// Pairs each widget tag with the command behind it. "SimInfo.Show" is put on Body in Construct and
// the other two on the buttons in Rebuild, so a renamed tag or command has to change in both
// places.
const FTeskuUiActions& STeskuSimInfo::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("SimInfo.Show"), TEXT("sim_info")},
		{TEXT("SimInfo.Fetch"), TEXT("fetch_sim_info")},
		{TEXT("SimInfo.Reimport"), TEXT("import_assets")},
	});
	return Actions;
}

const TArray<FString>& STeskuSimInfo::UiInputs()
{
	// Static because the caller receives a reference that has to outlive the call.
	static const TArray<FString> Inputs;
	return Inputs;
}

void STeskuSimInfo::Construct(const FArguments& InArgs)
{
	Asset = InArgs._Asset;
	bCompact = InArgs._bCompact;
	// Whether the view listens to the selection is settled here once; a view built with a live
	// asset does not start following the selection later.
	if (!Asset.IsValid())
	{
		SelectionHandle = USelection::SelectionChangedEvent.AddSP(this, &STeskuSimInfo::OnSelectionChanged);
	}
	JobsHandle = FTeskuJobManager::Get().OnChanged.AddSP(this, &STeskuSimInfo::OnJobsChanged);
	// Body has to exist before Rebuild, which returns at once without it. The box stays for the
	// widget's lifetime and only its children are replaced.
	Body = TeskuUi::Tag(SNew(SVerticalBox), TEXT("SimInfo.Show"));
	ChildSlot[Body.ToSharedRef()];
	Rebuild();
}

// Below one kilogram the value is multiplied by 1000 and shown in grams: 0.25 becomes "250 g".
// Unknown, negative and NaN masses give an empty text, which hides the row.
FString STeskuSimInfo::FormatMass(double Kilograms)
{
	if (!(Kilograms > 0.0)) { return FString(); }
	if (Kilograms >= 1.0) { return TeskuUi::Significant(Kilograms, 3) + TEXT(" kg"); }
	return TeskuUi::Significant(Kilograms * 1000.0, 3) + TEXT(" g");
}

// The changed object is ignored because Rebuild sends no asset_path in this mode and leaves it to
// sim_info to find the selection.
void STeskuSimInfo::OnSelectionChanged(UObject* /*Selection*/)
{
	Rebuild();
}

// Runs for a change of any job, not just the followed one. This is how the rows pick up what a
// finished fetch or re-import changed.
void STeskuSimInfo::OnJobsChanged()
{
	Rebuild();
}

void STeskuSimInfo::FollowStatusJob()
{
	if (StatusJobId.IsEmpty()) { return; }
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(StatusJobId);
	if (!Job.IsValid())
	{
		StatusJobId.Empty();
		return;
	}
	switch (Job->GetStatus())
	{
	// The progress text has served its purpose: the same Rebuild goes on to read sim_info and
	// draws the new values.
	case ETeskuJobStatus::Succeeded:
		Status.Empty();
		StatusJobId.Empty();
		break;
	case ETeskuJobStatus::Failed:
	case ETeskuJobStatus::Cancelled:
	{
		// What the job ended with, so a failure never reads as still in progress.
		const FString Why = Job->GetError().Message;
		// Falls back to the job's own message when its error has none. With the id cleared below,
		// later refreshes leave this text in place until the next press sets another.
		Status = Why.IsEmpty() ? Job->GetMessage() : Why;
		StatusJobId.Empty();
		break;
	}
	// The job has not ended, so its id is kept and the next change looks at it again.
	default:
		break;
	}
}

void STeskuSimInfo::Rebuild()
{
	using namespace Tesku::Private::SimInfoView;
	if (!Body.IsValid()) { return; }
	// Dropped before the command runs, so a failed or empty answer cannot leave the buttons acting
	// on the previous asset.
	Current.Reset();
	ObjectCount = 0;
	// Has to come before the drawing below, which reads Status.
	FollowStatusJob();

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	// The asset is held weakly and may be gone by now; the command then runs without a path.
	if (UObject* Shown = Asset.Get()) { Params->SetStringField(TEXT("asset_path"), Shown->GetPathName()); }
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("sim_info")), Params, ETeskuScope::Local, CommandTimeoutSeconds);
	if (Envelope.Ok())
	{
		const TArray<TSharedPtr<FJsonValue>> Objects = ArrayOf(ObjectOf(Envelope.Body, TEXT("result")), TEXT("objects"));
		// Counts all objects, Tesku or not, so that the text below can tell an empty selection
		// from one holding only other assets.
		ObjectCount = Objects.Num();
		for (const TSharedPtr<FJsonValue>& Entry : Objects)
		{
			const TSharedPtr<FJsonObject> Object = Entry.IsValid() && Entry->Type == EJson::Object ? Entry->AsObject() : nullptr;
			// Only the first Tesku object is shown when several are selected.
			if (BoolOf(Object, TEXT("tesku")))
			{
				Current = Object;
				break;
			}
		}
	}

	Body->ClearChildren();
	const ISlateStyle& Style = FTeskuStyle::Get();
	if (!Current.IsValid())
	{
		const FText Text = ObjectCount <= 0
			? LOCTEXT("NothingSelected", "Select an imported Tesku actor or Static Mesh to see its sim-ready information.")
			: LOCTEXT("NotTesku", "The selection is not a Tesku asset. Select an imported Tesku actor or Static Mesh.");
		Body->AddSlot().AutoHeight()[SNew(STextBlock).Text(Text).AutoWrapText(true).ColorAndOpacity(Style.GetSlateColor(TEXT("Tesku.Colors.Muted")))];
		// The rows and buttons below all need Current, so they are not built without it.
		return;
	}

	const TSharedPtr<FJsonObject> Info = ObjectOf(Current, TEXT("info"));
	const TSharedPtr<FJsonObject> Applied = ObjectOf(Current, TEXT("applied"));
	const TSharedPtr<FJsonObject> Identity = ObjectOf(Info, TEXT("identity"));
	const TSharedPtr<FJsonObject> Physics = ObjectOf(Info, TEXT("physics"));
	const bool bMinted = BoolOf(Current, TEXT("minted"));
	// An object without identity data counts as visual only. A level matching neither comparison
	// below also keeps the "Visual only" chip.
	const FString Level = Identity.IsValid() ? StringOf(Identity, TEXT("sim_ready")) : FString(TEXT("visual_only"));
	FString Title = StringOf(Info, TEXT("name"));
	if (Title.IsEmpty()) { Title = StringOf(Current, TEXT("name")); }

	if (!bCompact)
	{
		FText LevelText = LOCTEXT("VisualOnly", "Visual only");
		FName LevelColour = TEXT("Tesku.Colors.Warn");
		if (Level.Equals(TEXT("sim_ready"), ESearchCase::IgnoreCase))
		{
			LevelText = LOCTEXT("SimReady", "Sim ready");
			LevelColour = TEXT("Tesku.Colors.Ok");
		}
		else if (Level.Equals(TEXT("colliders_only"), ESearchCase::IgnoreCase))
		{
			LevelText = LOCTEXT("CollidersOnly", "Colliders only");
		}
		const FName Accent = TEXT("Tesku.Colors.Accent");
		Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(SImage).Image(Style.GetBrush(TEXT("Tesku.Icon.simready")))
					.ColorAndOpacity(Style.GetSlateColor(bMinted ? Accent : FName(TEXT("Tesku.Colors.Muted"))))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(FText::FromString(Title)).Font(FAppStyle::GetFontStyle(TEXT("DetailsView.CategoryFontStyle")))
					.ColorAndOpacity(Style.GetSlateColor(bMinted ? Accent : FName(TEXT("Tesku.Colors.Ink"))))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))[MakeChip(LevelText, LevelColour)]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				bMinted ? MakeChip(LOCTEXT("Minted", "Minted"), Accent) : MakeChip(LOCTEXT("NotMinted", "Not minted"), TEXT("Tesku.Colors.Muted"))
			]
		];
	}

	// The placeholder row appears in compact mode too, whereas the descriptive rows need both kept
	// information and the full view. The rows after this block show what the import applied and
	// are drawn in either mode.
	if (!Info.IsValid())
	{
		AddRow(LOCTEXT("SimInfo", "Sim info"), TEXT("None kept yet. Fetch it from the minted USD."));
	}
	else if (!bCompact)
	{
		AddRow(LOCTEXT("Category", "Category"), CategoryText(ObjectOf(Info, TEXT("taxonomy"))));
		AddRow(LOCTEXT("Description", "Description"), StringOf(ObjectOf(Info, TEXT("description")), TEXT("short")));
		AddRow(LOCTEXT("Materials", "Materials"), MaterialsText(Info));
		AddRow(LOCTEXT("Size", "Size"), SizeText(ObjectOf(ObjectOf(Info, TEXT("dimensions")), TEXT("mesh_m"))));
		AddRow(LOCTEXT("Mass", "Mass"), FormatMass(NumberOf(Physics, TEXT("estimated_mass_kg"))));
		const double Density = NumberOf(Physics, TEXT("density_kg_per_m3"));
		// Checked here because formatting a missing density would give a non-empty text and show a
		// row for it.
		AddRow(LOCTEXT("Density", "Density"), Density > 0.0 ? TeskuUi::Number(Density) + TEXT(" kg/m3") : FString());
		AddRow(LOCTEXT("Friction", "Friction"), FrictionText(ObjectOf(Physics, TEXT("material"))));
		AddRow(LOCTEXT("Review", "Review"),
			BoolOf(ObjectOf(Info, TEXT("review")), TEXT("needs_review")) ? FString(TEXT("Tesku flags this description for review.")) : FString());
	}

	const TSharedPtr<FJsonObject> Surface = ObjectOf(Applied, TEXT("surface_type"));
	FString SurfaceText = StringOf(Surface, TEXT("name"));
	// The surface type's identifier stands in when it has no name.
	if (SurfaceText.IsEmpty()) { SurfaceText = StringOf(Surface, TEXT("type")); }
	AddRow(LOCTEXT("Surface", "Surface type"), SurfaceText);
	AddRow(LOCTEXT("PhysMat", "Physical material"), AssetNameOf(StringOf(Applied, TEXT("physical_material"))));
	const TSharedPtr<FJsonObject> Collision = ObjectOf(Applied, TEXT("collision_elements"));
	AddRow(LOCTEXT("Collision", "Collision"), CollisionText(Collision));

	// The enabled states are bound to methods rather than fixed here, so Slate asks CanFetch and
	// CanReimport again while the buttons are on screen.
	Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 0.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.Text(LOCTEXT("Fetch", "Fetch sim info"))
				.ToolTipText(LOCTEXT("FetchTip", "Read the minted USD's sim-ready information and re-import the mesh in place (fetch_sim_info)."))
				.IsEnabled(this, &STeskuSimInfo::CanFetch)
				.OnClicked(this, &STeskuSimInfo::OnFetchClicked), TEXT("SimInfo.Fetch"))
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			TeskuUi::Tag(SNew(SButton)
				.Text(LOCTEXT("Reimport", "Re-import"))
				.ToolTipText(LOCTEXT("ReimportTip", "Download the asset again and rebuild this Static Mesh in place (import_assets with reimport)."))
				.IsEnabled(this, &STeskuSimInfo::CanReimport)
				.OnClicked(this, &STeskuSimInfo::OnReimportClicked), TEXT("SimInfo.Reimport"))
		]
	];

	if (!Status.IsEmpty())
	{
		Body->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(STextBlock).Text(FText::FromString(Status)).AutoWrapText(true).ColorAndOpacity(Style.GetSlateColor(TEXT("Tesku.Colors.InkSecondary")))
		];
	}
}

void STeskuSimInfo::AddRow(const FText& Label, const FString& Value) const
{
	// Callers rely on this to leave out unknown facts: they pass whatever text they got, and an
	// empty one adds no row.
	if (Value.IsEmpty()) { return; }
	const FMargin Padding(0.0f, 1.0f);
	Body->AddSlot().AutoHeight()
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(0.38f).Padding(Padding)
		[
			SNew(STextBlock).Text(Label).ColorAndOpacity(FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.InkSecondary")))
		]
		+ SHorizontalBox::Slot().FillWidth(0.62f).Padding(Padding)[SNew(STextBlock).Text(FText::FromString(Value)).AutoWrapText(true)]
	];
}

TSharedRef<SWidget> STeskuSimInfo::MakeChip(const FText& Text, FName Colour)
{
	const ISlateStyle& Style = FTeskuStyle::Get();
	return SNew(SBorder)
		.BorderImage(Style.GetBrush(TEXT("Tesku.Chip")))
		.Padding(FMargin(8.0f, 2.0f))
		[
			SNew(STextBlock).Text(Text).ColorAndOpacity(Style.GetSlateColor(Colour))
		];
}

bool STeskuSimInfo::CanFetch() const
{
	using namespace Tesku::Private::SimInfoView;
	// Needs an asset id and an object that is not reported as minted; CanReimport asks for the id
	// alone.
	return Current.IsValid() && !BoolOf(Current, TEXT("minted")) && !StringOf(Current, TEXT("pbr_asset_id")).IsEmpty();
}

bool STeskuSimInfo::CanReimport() const
{
	using namespace Tesku::Private::SimInfoView;
	return Current.IsValid() && !StringOf(Current, TEXT("pbr_asset_id")).IsEmpty();
}

FReply STeskuSimInfo::OnFetchClicked()
{
	using namespace Tesku::Private::SimInfoView;
	// Acts on the object the last refresh showed. Its actor path is preferred, and the asset path
	// is sent only when there is no actor, as for a mesh selected by itself.
	const TSharedPtr<FJsonObject> Target = ObjectOf(Current, TEXT("target"));
	const FString Actor = StringOf(Target, TEXT("actor_path"));
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	if (!Actor.IsEmpty()) { Params->SetStringField(TEXT("actor"), Actor); }
	else { Params->SetStringField(TEXT("asset_path"), StringOf(Target, TEXT("asset_path"))); }
	RunCommand(TEXT("fetch_sim_info"), Params);
	return FReply::Handled();
}

FReply STeskuSimInfo::OnReimportClicked()
{
	using namespace Tesku::Private::SimInfoView;
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	TArray<TSharedPtr<FJsonValue>> Ids;
	// The command takes a list of ids, so the single asset goes in as a list of one.
	Ids.Add(MakeShared<FJsonValueString>(StringOf(Current, TEXT("pbr_asset_id"))));
	Params->SetArrayField(TEXT("asset_ids"), Ids);
	Params->SetBoolField(TEXT("reimport"), true);
	// The press is for the existing mesh, so no actor is asked for.
	Params->SetBoolField(TEXT("spawn"), false);
	RunCommand(TEXT("import_assets"), Params);
	return FReply::Handled();
}

void STeskuSimInfo::RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::SimInfoView;
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params.IsValid() ? Params : MakeShared<FJsonObject>(),
		ETeskuScope::Local, CommandTimeoutSeconds);
	if (Envelope.Ok())
	{
		// Any command other than fetch_sim_info gets the re-import text, so a further button would
		// need its own case here.
		Status = Command.Equals(TEXT("fetch_sim_info"), ESearchCase::IgnoreCase) ? TEXT("Reading sim-ready information...") : TEXT("Re-importing...");
		StatusJobId = StringOf(ObjectOf(Envelope.Body, TEXT("result")), TEXT("job_id"));
	}
	else
	{
		Status = ErrorMessageOf(Envelope);
		// Forgets an earlier job, whose later end would otherwise overwrite this error in
		// FollowStatusJob.
		StatusJobId.Empty();
		TeskuUi::Notify(FText::FromString(Status), ETeskuNotifyKind::Failure);
	}
	// Comes last because it follows StatusJobId and draws Status, both set above.
	Rebuild();
}

#undef LOCTEXT_NAMESPACE
