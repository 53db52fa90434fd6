#include "Api/TeskuAssetFiles.h"

// Out of line, so that the editor module links against one copy of the record's special members.
FTeskuAssetFiles::FTeskuAssetFiles() = default;
FTeskuAssetFiles::FTeskuAssetFiles(const FTeskuAssetFiles& Other) = default;
FTeskuAssetFiles::FTeskuAssetFiles(FTeskuAssetFiles&& Other) = default;
FTeskuAssetFiles& FTeskuAssetFiles::operator=(const FTeskuAssetFiles& Other) = default;
FTeskuAssetFiles& FTeskuAssetFiles::operator=(FTeskuAssetFiles&& Other) = default;
FTeskuAssetFiles::~FTeskuAssetFiles() = default;
