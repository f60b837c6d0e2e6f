/*
 * Defines the signed 32-bit status values, where the top bit separates failure from success.
 */
#pragma once

/* COM-style status codes of the sampled-sound layers: negative values are failures. */

#include <cstdint>

typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
/* Not zero, yet a success: callers need to test for a negative value, not for a difference from
   S_OK. */
constexpr HRESULT S_FALSE = 1;
/* The literal is too large for int32_t, hence the unsigned suffix and the cast, which makes it
   -2147467263. */
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

/* The output device's own codes. */
constexpr HRESULT DS_OK = S_OK;
/* Differs from DSERR_ALLOCATED in the top bit alone, so it is positive and counts as success. */
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
/* This and the next three share values with the general codes, so a switch cannot list both names. */
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
