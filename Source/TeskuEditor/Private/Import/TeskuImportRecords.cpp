// The import's value records: memberwise copies and moves, defined here so that every module
// that holds one uses the editor module's single definition.
#include "Import/TeskuEnrichment.h"
#include "Import/TeskuImportEntity.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportedMesh.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Import/TeskuUsdCollider.h"
#include "Import/TeskuUsdMaterialSlot.h"
#include "Import/TeskuUsdPhysicsMaterial.h"
#include "Import/TeskuUsdTexture.h"
#include "Mesh/TeskuGeometryKey.h"

// A record listed below has to declare these six members in its header without defaulting them
// there; otherwise the out-of-class definitions do not compile. The moves carry no noexcept, so
// the declarations must not have one either.
#define TESKU_IMPORT_RECORD_MEMBERS(TRecord) \
	TRecord::TRecord() = default; \
	TRecord::TRecord(const TRecord& Other) = default; \
	TRecord::TRecord(TRecord&& Other) = default; \
	TRecord& TRecord::operator=(const TRecord& Other) = default; \
	TRecord& TRecord::operator=(TRecord&& Other) = default; \
	TRecord::~TRecord() = default;

// Being defaulted, the copies and moves take in a new field of a record without a change here; a
// new record type needs its own line and include.
TESKU_IMPORT_RECORD_MEMBERS(FTeskuImportOptions)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuImportEntity)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuImportResult)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuImportedMesh)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuGeometryKey)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuUsdTexture)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuUsdMaterialSlot)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuUsdCollider)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuUsdPhysicsMaterial)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuUsdAssetInfo)
TESKU_IMPORT_RECORD_MEMBERS(FTeskuEnrichment)

#undef TESKU_IMPORT_RECORD_MEMBERS

const FTeskuUsdTexture* FTeskuUsdMaterialSlot::FindTexture(const TCHAR* InChannel) const
{
	// A null name would become an empty string below and could match a texture whose Channel is
	// empty.
	if (!InChannel) { return nullptr; }
	const FString Wanted(InChannel);
	// The first match wins, and the pointer goes into Textures, so it holds only until that array
	// changes.
	return Textures.FindByPredicate([&Wanted](const FTeskuUsdTexture& Texture)
		{ return Texture.Channel.Equals(Wanted, ESearchCase::IgnoreCase); });
}
