// The material fingerprint as builds before the fast description hash wrote it, worked out here on
// its own (the SHA-1 of the description heading the text) so tests can store values of that form.
#pragma once

#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Misc/SecureHash.h"
#include "StaticMeshOperations.h"
#include "String/BytesToHex.h"
#include "Texture/TeskuMaterialFingerprint.h"
#include "Texture/TeskuMeshTarget.h"

namespace TeskuTestFingerprint
{
	/** The earlier form for the mesh with these materials: the current text with its head swapped for the description's SHA-1. */
	inline FString EarlierForm(const UStaticMesh& Mesh, const TArray<UMaterialInterface*>& Materials)
	{
		const FMeshDescription& Description = *Mesh.GetMeshDescription(0);
		const FString Text = TeskuTexture::MaterialFingerprintText(&Mesh, Materials);
		const FString Head = FTeskuMeshContentHash::Of(Description);
		// Empty (which matches nothing) when the text is not headed as expected.
		if (!Text.StartsWith(Head, ESearchCase::CaseSensitive)) { return FString(); }
		const FString Earlier = FStaticMeshOperations::ComputeSHAHash(Description, false).ToString() + Text.RightChop(Head.Len());
		const FTCHARToUTF8 Utf8(*Earlier);
		const FSHAHash Digest = FSHA1::HashBuffer(Utf8.Get(), (uint64)Utf8.Length());
		return BytesToHexLower(Digest.Hash, 20);
	}

	inline FString EarlierForm(const FTeskuMeshTarget& Target) { return EarlierForm(*Target.Mesh.Get(), Target.CurrentMaterials()); }
}
