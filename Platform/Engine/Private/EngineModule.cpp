#include "Engine/DataAsset.h"
#include "Engine/EngineTypes.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, Engine)

IMPLEMENT_CLASS(UDataAsset)

IMPLEMENT_STRUCT(FDirectoryPath, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Path"), &ThisStruct::Path);
)

IMPLEMENT_STRUCT(FFilePath, TEXT("/Script/Engine"),
	Struct.Property(TEXT("FilePath"), &ThisStruct::FilePath);
)
