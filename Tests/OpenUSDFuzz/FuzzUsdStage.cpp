// Feeds arbitrary bytes to the way an import reads a package: a file on disk (a .usdz, .usda or
// .usdc, chosen by the first byte), opened as a stage and composed, then read through the schema
// calls the import makes (stage metrics, the root prim, every prim's schemas, attributes,
// relationships, transforms, bindings and bounds).
#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/value.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/primFlags.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usd/relationship.h"
#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/metrics.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformable.h"
#include "pxr/usd/usdPhysics/tokens.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"
#include "pxr/usd/usdShade/tokens.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
	/** A folder of this process's own, so parallel fuzzer runs do not share files. */
	const std::filesystem::path& Folder()
	{
		static const std::filesystem::path Path = []()
		{
			std::error_code Error;
			std::filesystem::path Made = std::filesystem::temp_directory_path(Error) / ("FuzzUsdStage-" + std::to_string(getpid()));
			std::filesystem::create_directories(Made, Error);
			return Made;
		}();
		return Path;
	}

	void ReadPrim(const pxr::UsdPrim& Prim, pxr::UsdGeomBBoxCache& Bounds)
	{
		pxr::VtValue Value;
		(void)Prim.GetTypeName();
		(void)Prim.GetAppliedSchemas();
		(void)Prim.GetAssetInfo();
		(void)Prim.GetCustomData();
		(void)Prim.GetVariantSelections();
		pxr::TfToken Kind;
		pxr::UsdModelAPI(Prim).GetKind(&Kind);
		for (const pxr::UsdAttribute& Attribute : Prim.GetAttributes()) { Attribute.Get(&Value); }
		for (const pxr::UsdRelationship& Relationship : Prim.GetRelationships())
		{
			pxr::SdfPathVector Targets;
			Relationship.GetTargets(&Targets);
			Relationship.GetForwardedTargets(&Targets);
		}
		bool bResets = false;
		for (const pxr::UsdGeomXformOp& Op : pxr::UsdGeomXformable(Prim).GetOrderedXformOps(&bResets)) { Op.Get(&Value); }
		pxr::GfMatrix4d Local;
		pxr::UsdGeomXformable(Prim).GetLocalTransformation(&Local, &bResets, pxr::UsdTimeCode::Default());
		const pxr::UsdShadeMaterialBindingAPI Binding(Prim);
		(void)Binding.GetDirectBinding().GetMaterial();
		(void)Binding.GetDirectBinding(pxr::TfToken("physics")).GetMaterial();
		(void)Binding.ComputeBoundMaterial();
		(void)Bounds.ComputeWorldBound(Prim);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1) { return 0; }
	static const char* const Extensions[] = {".usdz", ".usda", ".usdc"};
	const std::filesystem::path File = Folder() / (std::string("model") + Extensions[Data[0] % 3]);
	if (FILE* Out = std::fopen(File.c_str(), "wb"))
	{
		std::fwrite(Data + 1, 1, Size - 1, Out);
		std::fclose(Out);
	}
	else { return 0; }

	const pxr::TfErrorMark Mark;
	const pxr::UsdStageRefPtr Stage = pxr::UsdStage::Open(File.string(), pxr::UsdStage::LoadAll);
	if (Stage)
	{
		(void)pxr::UsdGeomGetStageUpAxis(Stage);
		(void)pxr::UsdGeomGetStageMetersPerUnit(Stage);
		(void)pxr::UsdPhysicsGetStageKilogramsPerUnit(Stage);
		(void)Stage->GetDefaultPrim();
		pxr::UsdGeomBBoxCache Bounds(pxr::UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->render});
		for (const pxr::UsdPrim& Prim : Stage->Traverse(pxr::UsdTraverseInstanceProxies(pxr::UsdPrimDefaultPredicate))) { ReadPrim(Prim, Bounds); }
	}
	std::error_code Ignored;
	std::filesystem::remove(File, Ignored);
	return 0;
}
