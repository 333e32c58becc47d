/*
 * Holds a registry root and its own heap copy of the key path; KeyPath gives empty text when that
 * copy could not be made.
 */
#include "copies.h"
#include "qmi_util.h"

CPersistentHome::CPersistentHome(HKEY root, const char* keyPath)
    : m_root(root), m_keyPath(qmi::CopyText(keyPath)) {}

CPersistentHome::~CPersistentHome() { qmi::Release(m_keyPath); }

HKEY CPersistentHome::Root() const { return m_root; }

const char* CPersistentHome::KeyPath() const { return m_keyPath != nullptr ? m_keyPath : ""; }
