// A DLL needs one object to link. This goes when the first module arrives.
