// Reading a USD material's preview surface into the values and maps of an imported surface.
#pragma once

#include "CoreMinimal.h"
#include "Factories/MeshImportAssets.h"
#include "pxr/usd/usdShade/material.h"

namespace UsdStageImporterPrivate
{
	/** A texture larger than this, read from a package or beside the layer, is left out. */
	constexpr int64 MaxTextureBytes = 512ll * 1024 * 1024;

	/**
	 * The material's UsdPreviewSurface as an imported surface: its constant inputs as factors, and
	 * each input fed by a UsdUVTexture as a map imported through Assets (the texture's scale as the
	 * factor). A material of another kind gives the defaults.
	 */
	UE::MeshImport::FImportedSurface ReadPreviewSurface(const pxr::UsdShadeMaterial& Material, UE::MeshImport::FMeshImportAssets& Assets);
}
