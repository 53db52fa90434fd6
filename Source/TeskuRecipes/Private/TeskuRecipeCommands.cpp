// The Tesku.Recipes.* console commands: they drive the recipe demo in the play world (never the
// editor world), as a person, a script or the timed command runner types them.
#include "CollisionQueryParams.h"
#include "Components/PrimitiveComponent.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/TransformCollection.h"
#include "HAL/IConsoleManager.h"
#include "Sound/SoundBase.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuFootstepComponent.h"
#include "TeskuRecipeCommands.h"
#include "TeskuRecipePawn.h"
#include "TeskuRecipesLog.h"

namespace Tesku::Private::RecipeCommands
{
	// Takes the first game or play-in-editor context that already holds a world, so the engine's
	// order decides when several are running; null when nothing is playing. The commands ask here
	// and ignore the world the console passes them, which may be the editor's.
	UWorld* GetPlayWorld()
	{
		if (!GEngine) { return nullptr; }
		for (const FWorldContext* Context : GEngine->GetWorldContexts())
		{
			if ((Context->WorldType == EWorldType::Game || Context->WorldType == EWorldType::PIE) && Context->World()) { return Context->World(); }
		}
		return nullptr;
	}

	// World must not be null, so callers test it first. The loop returns on its first pass: with
	// several recipe pawns the iterator's order decides which one obeys.
	ATeskuRecipePawn* FindRecipePawn(UWorld* World)
	{
		for (TActorIterator<ATeskuRecipePawn> It(World); It; ++It) { return *It; }
		return nullptr;
	}

	/** The numbers of a word as the C library reads them: the leading number, else 0. */
	float Number(const FString& Word)
	{
		return FCString::Atof(*Word);
	}

	// Reads three words in a row without a range check, so callers first make sure that Args holds
	// at least First + 3 words.
	FVector Point(const TArray<FString>& Args, int32 First)
	{
		return FVector(Number(Args[First]), Number(Args[First + 1]), Number(Args[First + 2]));
	}

	// Lets a warning print an empty name when the command was typed without any words.
	FString FirstArgument(const TArray<FString>& Args)
	{
		return Args.IsEmpty() ? FString() : Args[0];
	}

	// The logged position is that of the root, which for this pawn is the capsule's centre and not
	// its feet. Without a play world, pawn or footstep component the command ends without a log
	// line.
	void Step(const TArray<FString>& Args, UWorld*)
	{
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		if (!Pawn || !Pawn->Footsteps) { return; }
		const FTeskuImpactResult Result = Pawn->Footsteps->PlayFootstep();
		const USceneComponent* Root = Pawn->GetRootComponent();
		UE_LOG(LogTeskuRecipes, Display, TEXT("Step at %s: class=%s row=%s matched_by=%s sound=%s"),
			*(Root ? Root->GetComponentLocation() : FVector::ZeroVector).ToCompactString(), *Result.Material.MaterialClass, *Result.Row.ToString(),
			*Result.MatchedBy, Result.Sound ? *Result.Sound->GetName() : TEXT("-"));
	}

	void FireAt(const TArray<FString>& Typed, UWorld*)
	{
		// Joining comes first because the counts and indexes below assume that a quoted label is
		// one word: "Oak Crate" 0 0 20 becomes four words, with the offset at 1 to 3.
		const TArray<FString> Args = TeskuRecipeCommands::JoinQuotedArgs(Typed);
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		// Pawn is only set when World is, so a non-null Target proves the world, the pawn and the
		// first word at once.
		AActor* Target = Pawn && !Args.IsEmpty() ? TeskuRecipeCommands::FindActorByLabelOrName(World, Args[0]) : nullptr;
		if (!Target)
		{
			UE_LOG(LogTeskuRecipes, Warning, TEXT("Tesku.Recipes.FireAt: no play world, recipe pawn or actor '%s'."), *FirstArgument(Args));
			return;
		}
		FVector Origin, Extent;
		// Only colliding components count, as the aim traces cannot hit the others. Origin is the
		// centre of the box and Extent its half size.
		Target->GetActorBounds(true, Origin, Extent, false);
		FVector Wanted = Origin;
		// The offset runs along the world axes from the centre of the bounds, not from the actor's
		// pivot. It needs all three numbers; with fewer, the centre stays the wanted point.
		if (Args.Num() >= 4) { Wanted += Point(Args, 1); }
		const FVector Aim = TeskuRecipeCommands::FindAimPoint(World, Pawn, Target, Wanted, Origin, Extent);
		Pawn->LookAtPoint(Aim);
		const FVector View = Pawn->GetPawnViewLocation();
		// The ray is passed explicitly, so the shot follows the aim point even when the pawn has
		// no controller to hold a pitch.
		Pawn->Fire(View, (Aim - View).GetSafeNormal(1e-8));
	}

	void Throw(const TArray<FString>& Typed, UWorld*)
	{
		const TArray<FString> Args = TeskuRecipeCommands::JoinQuotedArgs(Typed);
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		if (!Pawn)
		{
			UE_LOG(LogTeskuRecipes, Warning, TEXT("Tesku.Recipes.Throw: no play world or recipe pawn."));
			return;
		}
		// The target is optional: without one, or when no actor matches, the pawn throws along its
		// current view.
		if (const AActor* Target = Args.IsEmpty() ? nullptr : TeskuRecipeCommands::FindActorByLabelOrName(World, Args[0]))
		{
			const USceneComponent* Root = Target->GetRootComponent();
			// The body leaves straight along the view and then falls, so the view goes 60 cm above
			// the target's root.
			Pawn->LookAtPoint((Root ? Root->GetComponentLocation() : FVector::ZeroVector) + FVector(0.0, 0.0, 60.0));
		}
		// Null stands for an empty list, a mesh that did not load and a failed spawn alike; the
		// log line does not tell them apart.
		const AActor* Thrown = Pawn->Throw();
		UE_LOG(LogTeskuRecipes, Display, TEXT("Tesku.Recipes.Throw: %s"), Thrown ? *Thrown->GetName() : TEXT("nothing to throw"));
	}

	void Release(const TArray<FString>& Typed, UWorld*)
	{
		const TArray<FString> Args = TeskuRecipeCommands::JoinQuotedArgs(Typed);
		UWorld* World = GetPlayWorld();
		AActor* Target = World && !Args.IsEmpty() ? TeskuRecipeCommands::FindActorByLabelOrName(World, Args[0]) : nullptr;
		UPrimitiveComponent* Root = Target ? Cast<UPrimitiveComponent>(Target->GetRootComponent()) : nullptr;
		if (!Root)
		{
			UE_LOG(LogTeskuRecipes, Warning, TEXT("Tesku.Recipes.Release: no play world or actor '%s' with a primitive root."), *FirstArgument(Args));
			return;
		}
		// The order matters: a body that is not movable cannot simulate, and the spin below needs
		// a simulating body. Waking it makes it fall at once instead of resting until something
		// touches it.
		Root->SetMobility(EComponentMobility::Movable);
		Root->SetSimulatePhysics(true);
		Root->WakeAllRigidBodies();
		if (Args.Num() >= 2)
		{
			// A fixed, tilted axis makes the body tumble in the same way on every run.
			const FVector Axis = FVector(0.6, 0.35, 0.2).GetSafeNormal();
			// The typed degrees per second become radians: 90 gives about 1.571 rad/s. False
			// replaces any spin the body already had instead of adding to it.
			Root->SetPhysicsAngularVelocityInRadians(Axis * Number(Args[1]) * (UE_PI / 180.0), false);
		}
		UE_LOG(LogTeskuRecipes, Display, TEXT("Tesku.Recipes.Release: %s"), *Args[0]);
	}

	void Look(const TArray<FString>& Args, UWorld*)
	{
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		if (!Pawn || Args.Num() < 3) { return; }
		Pawn->LookAtPoint(Point(Args, 0));
	}

	void MoveTo(const TArray<FString>& Args, UWorld*)
	{
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		if (!Pawn || Args.Num() < 3)
		{
			UE_LOG(LogTeskuRecipes, Warning, TEXT("Tesku.Recipes.MoveTo: needs a play world with a recipe pawn and x y z."));
			return;
		}
		// No sweep, so walls on the way do not stop the pawn; as a teleport, the jump is not
		// turned into physics velocity.
		Pawn->SetActorLocation(Point(Args, 0), false, nullptr, ETeleportType::TeleportPhysics);
		// Turning comes after the move because the direction is worked out from the new view
		// position.
		if (Args.Num() >= 6) { Pawn->LookAtPoint(Point(Args, 3)); }
	}

	void Fly(const TArray<FString>& Args, UWorld*)
	{
		UWorld* World = GetPlayWorld();
		ATeskuRecipePawn* Pawn = World ? FindRecipePawn(World) : nullptr;
		UCharacterMovementComponent* Movement = Pawn ? Pawn->GetCharacterMovement() : nullptr;
		if (!Movement) { return; }
		// Only the exact word 0 walks. No word at all, or any other one, hovers.
		const bool bWalk = !Args.IsEmpty() && Args[0].Equals(TEXT("0"), ESearchCase::IgnoreCase);
		Movement->SetMovementMode(bWalk ? MOVE_Walking : MOVE_Flying, 0);
		// Drops the speed carried over from the old mode, so a pawn caught walking or falling
		// stays in place instead of drifting on.
		Movement->StopMovementImmediately();
	}

	void Report(const TArray<FString>& Args, UWorld*)
	{
		UWorld* World = GetPlayWorld();
		if (!World) { return; }
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			AActor* Actor = *It;
			// The three checks are independent: an actor with several of these components gets a
			// line for each kind, but only for the first component found of that kind.
			if (const UTeskuBuoyancyComponent* Buoyancy = Actor->FindComponentByClass<UTeskuBuoyancyComponent>())
			{
				const USceneComponent* Root = Actor->GetRootComponent();
				UE_LOG(LogTeskuRecipes, Display, TEXT("Buoyancy %s: submerged=%.2f mass=%.2f kg density=%.0f kg/m3 z=%.1f splashes=%d"), *Actor->GetActorLabel(),
					Buoyancy->SubmergedFraction, Buoyancy->MassKg, Buoyancy->DensityKgM3, Root ? Root->GetComponentLocation().Z : 0.0, Buoyancy->Splashes);
			}
			if (const UGeometryCollectionComponent* Pieces = Actor->FindComponentByClass<UGeometryCollectionComponent>())
			{
				// Straight-line distance between the root's initial and current positions, so a
				// root that moved away and came back reads near 0.
				const double Moved = FVector::Dist(Pieces->GetRootInitialTransform().GetTranslation(), Pieces->GetRootCurrentTransform().GetTranslation());
				UE_LOG(LogTeskuRecipes, Display, TEXT("Pieces %s: transforms=%d root_broken=%d dynamic=%d root_moved=%.1f cm bounds=%s"), *Actor->GetName(),
					Pieces->GetNumElements(FTransformCollection::TransformGroup), Pieces->IsRootBroken() ? 1 : 0, Pieces->GetIsObjectDynamic() ? 1 : 0, Moved,
					*Pieces->Bounds.Origin.ToCompactString());
			}
			if (const UTeskuBreakableComponent* Breakable = Actor->FindComponentByClass<UTeskuBreakableComponent>())
			{
				UE_LOG(LogTeskuRecipes, Display, TEXT("Breakable %s: broken=%d break_speed=%.0f"), *Actor->GetActorLabel(), Breakable->bBroken ? 1 : 0,
					Breakable->GetBreakSpeed());
			}
		}
	}

	// These static objects register their commands when constructed and remove them when
	// destroyed, so the commands exist only while the module is loaded.
	FAutoConsoleCommand FireAtCommand(TEXT("Tesku.Recipes.FireAt"),
		TEXT("Aim the recipe pawn at an actor (label or name, optional dx dy dz offset in cm) and shoot."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&FireAt));
	FAutoConsoleCommand ThrowCommand(TEXT("Tesku.Recipes.Throw"), TEXT("Throw the recipe pawn's next throwable (optionally at an actor)."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Throw));
	FAutoConsoleCommand ReleaseCommand(TEXT("Tesku.Recipes.Release"),
		TEXT("Start physics on an actor (label or name) so it drops from where it stands; optional spin in deg/s."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Release));
	FAutoConsoleCommand LookCommand(TEXT("Tesku.Recipes.Look"), TEXT("Turn the recipe pawn to a world point: x y z in cm."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Look));
	FAutoConsoleCommand MoveToCommand(TEXT("Tesku.Recipes.MoveTo"), TEXT("Move the recipe pawn to x y z (cm), optionally looking at a second x y z."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&MoveTo));
	FAutoConsoleCommand FlyCommand(TEXT("Tesku.Recipes.Fly"), TEXT("1 lets the recipe pawn hover where it is (overhead views), 0 walks again."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Fly));
	FAutoConsoleCommand StepCommand(TEXT("Tesku.Recipes.Step"), TEXT("Play one footstep where the recipe pawn stands and log the floor's class and row."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Step));
	FAutoConsoleCommand ReportCommand(TEXT("Tesku.Recipes.Report"), TEXT("Log buoyancy (submerged fraction, mass) and breakables in the play world."),
		FConsoleCommandWithWorldAndArgsDelegate::CreateStatic(&Report));
}

TArray<FString> TeskuRecipeCommands::JoinQuotedArgs(const TArray<FString>& Args)
{
	TArray<FString> Joined;
	for (int32 Index = 0; Index < Args.Num(); ++Index)
	{
		if (!Args[Index].StartsWith(TEXT("\"")))
		{
			Joined.Add(Args[Index]);
			continue;
		}
		FString Text = Args[Index];
		// The length test keeps a lone quote from closing itself, since it both starts and ends
		// with one. The words "Oak and Crate" become one word, Oak Crate, while a word closed in
		// itself skips the loop. Without a closing quote, all remaining words are taken in.
		while (!(Text.Len() >= 2 && Text.EndsWith(TEXT("\""))) && Index + 1 < Args.Num()) { Text += TEXT(" ") + Args[++Index]; }
		Text.RemoveFromStart(TEXT("\""));
		Text.RemoveFromEnd(TEXT("\""));
		Joined.Add(Text);
	}
	return Joined;
}

AActor* TeskuRecipeCommands::FindActorByLabelOrName(UWorld* World, const FString& Text)
{
	AActor* ByName = nullptr;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		AActor* Actor = *It;
		// A label match ends the search at once, while a name match is only remembered. A label
		// found late therefore still beats a name found early.
		if (Actor->GetActorLabel().Equals(Text, ESearchCase::IgnoreCase)) { return Actor; }
		if (!ByName && Actor->GetName().Equals(Text, ESearchCase::IgnoreCase)) { ByName = Actor; }
	}
	return ByName;
}

FVector TeskuRecipeCommands::FindAimPoint(UWorld* World, ATeskuRecipePawn* Pawn, AActor* Target, const FVector& Wanted, const FVector& BoundsOrigin,
	const FVector& BoundsExtent)
{
	const FVector View = Pawn->GetPawnViewLocation();
	FCollisionQueryParams Params(FName(TEXT("TeskuAim")), true, Pawn);
	// The ray runs half as far again as the point, so a point lying right on the surface is not
	// missed: one 200 cm away is traced for 300 cm. The first blocking hit must belong to the
	// target, so anything standing in front makes the point fail.
	const auto Sees = [&](const FVector& Point) {
		FHitResult Hit;
		return World->LineTraceSingleByChannel(Hit, View, View + (Point - View) * 1.5, ECC_Visibility, Params) && Hit.GetActor() == Target;
	};
	if (Sees(Wanted)) { return Wanted; }

	TArray<FVector> Candidates;
	Candidates.Reserve(729);
	for (int32 I = 0; I <= 8; ++I)
	{
		for (int32 J = 0; J <= 8; ++J)
		{
			for (int32 K = 0; K <= 8; ++K)
			{
				// Steps of an eighth cross the box from one face to the other. With origin 100 and
				// extent 40 on an axis, index 0 gives 60, index 4 gives 100 and index 8 gives 140.
				Candidates.Add(BoundsOrigin - BoundsExtent + 2.0 * BoundsExtent * FVector(0.125 * I, 0.125 * J, 0.125 * K));
			}
		}
	}
	// Stable, so equally near points are tried in grid order on every run.
	Candidates.StableSort([&Wanted](const FVector& A, const FVector& B) { return FVector::DistSquared(A, Wanted) < FVector::DistSquared(B, Wanted); });
	// Nearest first, so the first visible point is also the closest. A fully hidden target costs
	// all 729 traces.
	for (const FVector& Candidate : Candidates)
	{
		if (Sees(Candidate)) { return Candidate; }
	}
	return Wanted;
}
