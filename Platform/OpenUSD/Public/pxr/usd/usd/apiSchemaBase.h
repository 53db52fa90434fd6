#pragma once

// UsdAPISchemaBase lives with the schema base.
#include "pxr/usd/usd/schemaBase.h"
