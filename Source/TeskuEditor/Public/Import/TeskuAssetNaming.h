// Display names of imported packages and the tests behind them. Pure string functions, safe on any
// thread; none of them returns an empty name.
#pragma once

#include "CoreMinimal.h"

struct FTeskuUsdAssetInfo;

/** The package's display name: its enrichment name, class labels, prim names, file stem, else "Tesku Asset". */
TESKUEDITOR_API FString ResolveDisplayName(const FTeskuUsdAssetInfo& Info, const TArray<FString>& PrimNames);
/** A name the service gives to unnamed generated images ("generated", "image 2", "01-image-17907..."). */
TESKUEDITOR_API bool IsPlaceholderName(const FString& Name);
/** A name that only names structure ("World", "Mesh_001", "PhysicsMaterials"). */
TESKUEDITOR_API bool IsGenericPrimName(const FString& Name);
/** A name that holds an id, a hash or a numeric suffix ("Crate_001"). */
TESKUEDITOR_API bool LooksLikeIdentifier(const FString& Name);
/** Separators to spaces, trimmed, first letter upper case. */
TESKUEDITOR_API FString HumanizeName(const FString& Name);
/** The first character upper-cased when it is an ASCII lower-case letter. */
TESKUEDITOR_API FString CapitalizeFirst(const FString& Text);
