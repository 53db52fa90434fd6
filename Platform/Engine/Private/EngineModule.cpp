/*
 * Defines the engine module, the storage for the log categories that EngineLog.h declares, and the
 * reflection entries of the data asset classes and two path structs, each struct exposing one
 * property.
 */
#include "Engine/DataAsset.h"
#include "Engine/EngineTypes.h"
#include "EngineLog.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, Engine)

DEFINE_LOG_CATEGORY(LogEngine);
DEFINE_LOG_CATEGORY(LogActor);
DEFINE_LOG_CATEGORY(LogSpawn);
DEFINE_LOG_CATEGORY(LogPhysics);
DEFINE_LOG_CATEGORY(LogStaticMesh);
DEFINE_LOG_CATEGORY(LogLevel);

IMPLEMENT_CLASS(UDataAsset)
IMPLEMENT_CLASS(UPrimaryDataAsset)

IMPLEMENT_STRUCT(FDirectoryPath, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Path"), &ThisStruct::Path);
)

IMPLEMENT_STRUCT(FFilePath, TEXT("/Script/Engine"),
	Struct.Property(TEXT("FilePath"), &ThisStruct::FilePath);
)
