/*
 * Marks functions as exported while App's own library is built and as imported for code that uses
 * it.
 */
#pragma once

#include <QtGlobal>

#if defined(ZQ_APP_BUILDING)
#define ZQ_APP_EXPORT Q_DECL_EXPORT
#else
#define ZQ_APP_EXPORT Q_DECL_IMPORT
#endif
