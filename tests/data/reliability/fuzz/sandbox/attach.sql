ATTACH 'other.sqlite' AS other; CREATE TABLE other.t (x); DETACH other;
