/*
 * Reads an actor as a blockout: the words to search for and the box it fills. ReadBlockout picks
 * the text, sends it through SearchText, Words and NormaliseText, and takes the box from BoxOf.
 * IsBlockoutActor is a separate test that ReadBlockout does not make itself. Lengths stay in
 * centimetres until ToJson writes metres.
 */
#include "Commands/TeskuCommandHelpers.h"
#include "Components/BrushComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Volume.h"
#include "Misc/Char.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceholder.h"

namespace Tesku::Private::BlockoutWords
{
	// Digits, underscores and other signs fail this test and so part words.
	bool IsLetter(TCHAR Char) { return FChar::IsAlpha(Char); }

	// A mirrored actor has a negative scale; the absolute value keeps box sizes positive.
	FVector AbsScale(const FTransform& Transform) { return Transform.GetScale3D().GetAbs(); }

	/** The box of the actor's own primitives in its frame with its scale taken out; child actors are not counted. */
	FBox LocalComponentsBox(const AActor& Actor)
	{
		// Starts out invalid and stays so when no primitive is counted, which sends BoxOf on to
		// its next source.
		FBox Box(ForceInit);
		const FTransform WorldToActor = Actor.GetActorTransform().Inverse();
		for (UActorComponent* Component : Actor.GetComponents())
		{
			const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
			if (!Primitive || !Primitive->IsRegistered()) { continue; }
			// Component to world, then world to actor: bounds taken in the actor's frame do not
			// swell when the actor is turned, as world-aligned ones would.
			Box += Primitive->CalcBounds(Primitive->GetComponentTransform() * WorldToActor).GetBox();
		}
		return Box;
	}
}

const TSet<FString>& FTeskuBlockouts::IgnoredWords()
{
	// Built on the first call and kept for later ones. Entries are lower case, like the text
	// NormaliseText returns.
	static const TSet<FString> Words = []
	{
		TSet<FString> Set;
		for (const TCHAR* Word : {TEXT("cube"), TEXT("box"), TEXT("cylinder"), TEXT("sphere"), TEXT("cone"), TEXT("plane"), TEXT("capsule"),
				 TEXT("pyramid"), TEXT("wedge"), TEXT("torus"), TEXT("shape"), TEXT("shapes"), TEXT("mesh"), TEXT("sm"), TEXT("static"),
				 TEXT("staticmesh"), TEXT("actor"), TEXT("bp"), TEXT("blockout"), TEXT("block"), TEXT("blocking"), TEXT("placeholder"),
				 TEXT("proxy"), TEXT("dummy"), TEXT("temp"), TEXT("tmp"), TEXT("geo"), TEXT("geometry"), TEXT("primitive"), TEXT("brush"),
				 TEXT("basic"), TEXT("default"), TEXT("new"), TEXT("copy"), TEXT("object"), TEXT("obj"), TEXT("prop"), TEXT("tesku"),
				 TEXT("greybox"), TEXT("graybox"), TEXT("bsp"), TEXT("additive"), TEXT("subtractive"), TEXT("a"), TEXT("an"), TEXT("the"),
				 TEXT("of"), TEXT("for"), TEXT("with"), TEXT("and"), TEXT("in"), TEXT("on"), TEXT("to"), TEXT("my"), TEXT("some"),
				 TEXT("this"), TEXT("that"), TEXT("it"), TEXT("is"), TEXT("by"), TEXT("at"), TEXT("or")})
		{
			Set.Add(Word);
		}
		return Set;
	}();
	return Words;
}

// Turns anything but letters into blanks, splits joined words at capitals and lowers A to Z.
// "SM_DiningTable_02" becomes "sm dining table" with trailing blanks; Words deals with repeated
// blanks.
FString FTeskuBlockouts::NormaliseText(const FString& Text)
{
	using namespace Tesku::Private::BlockoutWords;
	FString Out;
	// At worst each letter gains one blank, so twice the length is enough.
	Out.Reserve(Text.Len() * 2);
	const int32 Length = Text.Len();
	for (int32 Index = 0; Index < Length; ++Index)
	{
		const TCHAR Char = Text[Index];
		if (!IsLetter(Char))
		{
			Out.AppendChar(TEXT(' '));
			continue;
		}
		if (FChar::IsUpper(Char) && Index > 0)
		{
			const TCHAR Before = Text[Index - 1];
			const bool bAfterLower = Index + 1 < Length && FChar::IsLower(Text[Index + 1]);
			// "DiningTable" splits before the T; "HTMLParser" before the P.
			if (FChar::IsLower(Before) || (FChar::IsUpper(Before) && bAfterLower)) { Out.AppendChar(TEXT(' ')); }
		}
		// Only A to Z are lowered; other capitals, such as É, stay as they are.
		Out.AppendChar(Char >= TEXT('A') && Char <= TEXT('Z') ? TCHAR(Char - TEXT('A') + TEXT('a')) : Char);
	}
	return Out;
}

// Gives the distinct search words in the order they appear. "SM_DiningTable_02" gives dining and
// table, as "sm" is ignored.
TArray<FString> FTeskuBlockouts::Words(const FString& Text)
{
	TArray<FString> Pieces;
	NormaliseText(Text).ParseIntoArrayWS(Pieces);
	TArray<FString> Result;
	for (FString& Piece : Pieces)
	{
		if (Piece.Len() <= 1 || IgnoredWords().Contains(Piece)) { continue; }
		// Plurals lose their s; "glass" and three-letter words keep it.
		if (Piece.Len() > 3 && Piece.EndsWith(TEXT("s")) && !Piece.EndsWith(TEXT("ss"))) { Piece.LeftChopInline(1); }
		// Checked after the plural is cut, so "Chairs_Chair" gives chair once.
		if (!Result.Contains(Piece)) { Result.Add(Piece); }
	}
	return Result;
}

FString FTeskuBlockouts::SearchText(const FString& Text)
{
	return FString::Join(Words(Text), TEXT(" "));
}

// Accepts static mesh and brush actors, and placeholders that have no asset yet. A placeholder
// with an asset id is already bringing something in.
bool FTeskuBlockouts::IsBlockoutActor(const AActor* Actor)
{
	if (!Actor || !IsValid(Actor) || Actor->IsPendingKillPending()) { return false; }
	if (const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor)) { return Placeholder->AssetId.IsEmpty(); }
	// Volumes carry a brush component and would pass the test below, so they are ruled out first.
	if (Actor->IsA(AVolume::StaticClass())) { return false; }
	for (UActorComponent* Component : Actor->GetComponents())
	{
		const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
		if (!Primitive) { continue; }
		// The mesh components here are the static ones (instanced ones included).
		if (Primitive->IsA(UStaticMeshComponent::StaticClass()) || Primitive->IsA(UBrushComponent::StaticClass())) { return true; }
	}
	return false;
}

// Tries the placeholder's size, then the actor's own primitives, then its world bounds. Actor must
// not be null, as it is dereferenced at once.
FTeskuBlockoutBox FTeskuBlockouts::BoxOf(const AActor* Actor)
{
	using namespace Tesku::Private::BlockoutWords;
	FTeskuBlockoutBox Box;
	const USceneComponent* RootComponent = Actor->GetRootComponent();
	const FTransform Transform = RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity;
	if (const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor))
	{
		// A placeholder's box stands on its origin.
		Box.Size = Placeholder->GetSize() * AbsScale(Transform);
		Box.Base = Transform.GetTranslation();
		Box.Yaw = Transform.Rotator().Yaw;
		return Box;
	}
	const FBox Local = LocalComponentsBox(*Actor);
	if (Local.IsValid)
	{
		// The local box has the scale taken out, so it is put back here. A centred 100 cm cube
		// scaled by 2, 1, 1 gives 200 x 100 x 100, and with its origin at height 50 the base lies
		// at 0.
		Box.Size = (Local.Max - Local.Min) * AbsScale(Transform);
		const FVector Centre = Local.GetCenter();
		Box.Base = Transform.TransformPosition(FVector(Centre.X, Centre.Y, Local.Min.Z));
		Box.Yaw = Transform.Rotator().Yaw;
		return Box;
	}
	// These bounds are aligned to the world axes, so there is no turn to record and Yaw is left
	// alone.
	const FBox World = TeskuCommands::ComputeActorBounds(Actor);
	if (World.IsValid)
	{
		Box.Size = World.Max - World.Min;
		const FVector Centre = World.GetCenter();
		Box.Base = FVector(Centre.X, Centre.Y, World.Min.Z);
		return Box;
	}
	// Nothing measurable: only the position is filled in.
	Box.Base = Transform.GetTranslation();
	return Box;
}

// A null actor gives an empty info that still asks for words.
FTeskuBlockoutInfo FTeskuBlockouts::ReadBlockout(AActor* Actor)
{
	FTeskuBlockoutInfo Info;
	Info.Actor = Actor;
	if (!Actor) { return Info; }
	Info.Label = Actor->GetActorLabel();
	Info.Box = BoxOf(Actor);
	FString Text = Info.Label;
	if (const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor); Placeholder && !Placeholder->Description.IsEmpty())
	{
		// A described blockout is searched by what it stands for, not by its label.
		Text = Placeholder->Description;
	}
	Info.Words = SearchText(Text);
	Info.bNeedsWords = Info.Words.IsEmpty();
	return Info;
}

// Label, words and box are the values stored at reading; only the path is asked of the actor now,
// so it is left out once the actor is gone.
TSharedPtr<FJsonObject> FTeskuBlockoutInfo::ToJson() const
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("actor"), Label);
	if (const AActor* Live = Actor.Get(); Live && IsValid(Live) && !Live->IsPendingKillPending())
	{
		Json->SetStringField(TEXT("actor_path"), Live->GetPathName());
	}
	Json->SetStringField(TEXT("words"), Words);
	Json->SetBoolField(TEXT("needs_words"), bNeedsWords);
	// Centimetres to metres: a side of 250 is written as 2.5.
	Json->SetField(TEXT("size_m"), TeskuCommands::VectorToJson(Box.Size * 0.01));
	Json->SetField(TEXT("base_m"), TeskuCommands::VectorToJson(Box.Base * 0.01));
	Json->SetNumberField(TEXT("yaw_deg"), Box.Yaw);
	TArray<TSharedPtr<FJsonValue>> List;
	for (const FTeskuBlockoutCandidate& Candidate : Candidates) { List.Add(MakeShared<FJsonValueObject>(Candidate.ToJson())); }
	Json->SetArrayField(TEXT("candidates"), List);
	return Json;
}
